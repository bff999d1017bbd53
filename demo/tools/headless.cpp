// A window-less board for debugging the demo: the CPU core with a flat memory map,
// input ports from a script, a tick every fixed number of instructions, sound port
// writes logged, and the video memory saved as PPM pictures.
//
//   demo_headless IMAGE TICKS [EVENT...]
//     in TICK P1 P2     from tick TICK on, input ports 1 and 2 read P1 and P2 (hex)
//     shot TICK FILE    at tick TICK, save the picture to FILE (binary PPM, 224x256)
//
// Every write to ports 3 and 5 that changes the port's value is printed with its
// tick. The image is loaded at 0 (at most 8 KiB).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_hooks.h"
#include "cpu/cpu.h"

namespace {

uint8_t memory[0x10000];
uint8_t port1 = 0x81, port2 = 0;
uint8_t shift_amount_, shift_lo, shift_hi;
uint8_t last_sound[8];
uint32_t tick;
uint16_t toggle;

struct Event {
    uint32_t tick;
    bool shot;
    uint8_t p1, p2;
    std::string file;
};

void save_picture(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "P6\n224 256\n255\n");
    for (int row = 0; row < 256; ++row)
        for (int x = 0; x < 224; ++x) {
            const int h = 255 - row, i = h / 8, j = h % 8;
            const bool lit = memory[0x2400 + 32 * x + i] >> j & 1;
            uint8_t rgb[3] = {0, 0, 0};
            if (lit) {
                if (i <= 7)
                    rgb[1] = 170;
                else if (i >= 24 && i <= 27)
                    rgb[0] = 170;
                else
                    rgb[0] = rgb[1] = rgb[2] = 255;
            }
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

}  // namespace

// The six hooks, over flat memory.
uint8_t mem_read(uint16_t addr) { return addr < 0x4000 ? memory[addr] : 0; }
void mem_write(uint16_t addr, uint8_t value) {
    if (addr >= 0x2000 && addr < 0x4000)
        memory[addr] = value;
}
uint8_t port_in(uint8_t port) {
    switch (port) {
    case 1: return port1;
    case 2: return port2;
    case 3: {
        const uint32_t w = (uint32_t{shift_hi} << 8) | shift_lo;
        return static_cast<uint8_t>((w << (shift_amount_ & 31)) >> 8);
    }
    default: return 0;
    }
}
void port_out(uint8_t port, uint8_t value) {
    if (port == 2)
        shift_amount_ = value;
    else if (port == 4) {
        shift_lo = shift_hi;
        shift_hi = value;
    } else if ((port == 3 || port == 5) && value != last_sound[port]) {
        std::printf("tick %u port %u %02X\n", tick, port, value);
        last_sound[port] = value;
    }
}
uint16_t period_hook() { return (toggle++ & 1) ? 0x10 : 0x08; }
void patch_hook(CpuRegisters&) {}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s IMAGE TICKS [in T P1 P2 | shot T FILE]...\n", argv[0]);
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f || std::fread(memory, 1, 0x2000, f) == 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::fclose(f);
    const uint32_t ticks = std::strtoul(argv[2], nullptr, 0);
    std::vector<Event> events;
    for (int a = 3; a < argc;) {
        const std::string kind = argv[a];
        if (kind == "in" && a + 3 < argc) {
            events.push_back({static_cast<uint32_t>(std::strtoul(argv[a + 1], nullptr, 0)), false,
                              static_cast<uint8_t>(std::strtoul(argv[a + 2], nullptr, 16)),
                              static_cast<uint8_t>(std::strtoul(argv[a + 3], nullptr, 16)), ""});
            a += 4;
        } else if (kind == "shot" && a + 2 < argc) {
            events.push_back({static_cast<uint32_t>(std::strtoul(argv[a + 1], nullptr, 0)), true, 0,
                              0, argv[a + 2]});
            a += 3;
        } else {
            std::fprintf(stderr, "bad event at %s\n", argv[a]);
            return 2;
        }
    }
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    constexpr uint32_t instructions_per_tick = 20000;
    uint64_t steps = 0;
    while (tick < ticks) {
        if (!cpu_step())
            break;
        if (++steps % instructions_per_tick == 0) {
            ++tick;
            for (const Event& e : events)
                if (e.tick == tick) {
                    if (e.shot)
                        save_picture(e.file);
                    else {
                        port1 = e.p1;
                        port2 = e.p2;
                    }
                }
            interrupt_pending.store(1);
        }
        if (steps > 2 && (live_regs.SP.word() < 0x2300 || live_regs.SP.word() > 0x2400)) {
            std::printf("stack out of range: SP %04X PC %04X at tick %u\n", live_regs.SP.word(),
                        live_regs.PC.word(), tick);
            return 1;
        }
    }
    std::printf("ran %u ticks, PC %04X SP %04X\n", tick, live_regs.PC.word(), live_regs.SP.word());
    return 0;
}
