// The board's costs on the CPU's paths: memory map throughput by range, one video
// write (eight putpixels) and a full video-RAM repaint, on a memory bitmap and, when
// an X display is available, on a real 256x256 8-bit window. Without a display the
// window cases are not registered.
//
//   board_bench                        memory-bitmap cases only
//   DISPLAY=:57 board_bench            also the window cases (e.g. under Xvfb :57)
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board_hooks.h"

namespace {

std::vector<uint8_t> rom(rom_image_size);
std::vector<uint8_t> ram(work_ram_size);
BITMAP* memory_bitmap = nullptr;
BITMAP* window_screen = nullptr;

// Draws on `target` for the length of one benchmark, then puts the screen back.
struct DrawOn {
    BITMAP* saved = screen;
    explicit DrawOn(BITMAP* target) { screen = target; }
    ~DrawOn() { screen = saved; }
};

// Addresses first..last in turn, one access an iteration.
void mem_read_range(benchmark::State& state, uint32_t first, uint32_t last) {
    const uint32_t count = last - first + 1;
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mem_read(static_cast<uint16_t>(first + i)));
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void mem_write_range(benchmark::State& state, uint32_t first, uint32_t last) {
    const uint32_t count = last - first + 1;
    uint32_t i = 0;
    uint8_t value = 0;
    for (auto _ : state) {
        mem_write(static_cast<uint16_t>(first + i), value++);
        benchmark::ClobberMemory();
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// One store into video RAM: eight pixels of one column.
void video_write(benchmark::State& state, BITMAP* target) {
    DrawOn draw(target);
    uint32_t offset = 0;
    uint8_t value = 0x5A;
    for (auto _ : state) {
        mem_write(static_cast<uint16_t>(0x2400 + offset), value);
        if (++offset == 0x1C00) offset = 0;
        value = static_cast<uint8_t>(value * 5 + 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// Every byte of video RAM written once, as a game clearing or filling the screen.
void video_repaint(benchmark::State& state, BITMAP* target) {
    DrawOn draw(target);
    uint8_t value = 0;
    for (auto _ : state) {
        for (uint32_t a = 0x2400; a < 0x4000; ++a) mem_write(static_cast<uint16_t>(a), value);
        value = static_cast<uint8_t>(~value);
    }
    state.SetItemsProcessed(state.iterations() * 0x1C00);
}

// The library's own price for the eight pixels of a video byte, for scale.
void library_putpixel_x8(benchmark::State& state, BITMAP* target) {
    int x = 0;
    int colour = 15;
    for (auto _ : state) {
        for (int j = 0; j < 8; ++j) putpixel(target, x, 255 - j, colour);
        if (++x == 224) x = 0;
        colour ^= 15;
    }
    state.SetItemsProcessed(state.iterations());
}

void register_drawing(const char* where, BITMAP* target) {
    const std::string suffix = std::string("/") + where;
    benchmark::RegisterBenchmark(("video_write" + suffix).c_str(), video_write, target);
    benchmark::RegisterBenchmark(("video_repaint" + suffix).c_str(), video_repaint, target)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("library_putpixel_x8" + suffix).c_str(), library_putpixel_x8, target);
}

// Allegro on the X system with a game-sized window when a display is there,
// otherwise without any platform driver.
void start_allegro() {
    if (std::getenv("DISPLAY") != nullptr && allegro_init() == 0) {
        set_color_depth(8);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 256, 256, 0, 0) == 0) {
            set_window_title("vexmoor board bench");
            window_screen = screen;
        }
        return;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
}

}  // namespace

int main(int argc, char** argv) {
    start_allegro();
    for (uint32_t a = 0; a < rom_image_size; ++a) rom[a] = static_cast<uint8_t>(a ^ (a >> 8));
    rom_image = rom.data();
    work_ram = ram.data();
    memory_bitmap = create_bitmap_ex(8, 256, 256);
    if (memory_bitmap == nullptr) return 1;
    clear_to_color(memory_bitmap, 0);

    const struct {
        const char* name;
        uint32_t first, last;
    } ranges[] = {{"rom", 0x0000, 0x1FFF},        {"work_ram", 0x2000, 0x23FF}, {"video_ram", 0x2400, 0x3FFF},
                  {"rom_high", 0x4000, 0x4FFF},   {"unmapped", 0x5000, 0xFFFF}, {"whole_map", 0x0000, 0xFFFF}};
    for (const auto& r : ranges) {
        benchmark::RegisterBenchmark((std::string("mem_read/") + r.name).c_str(), mem_read_range, r.first, r.last);
    }
    for (const auto& r : {ranges[0], ranges[1], ranges[4]}) {
        benchmark::RegisterBenchmark((std::string("mem_write/") + r.name).c_str(), mem_write_range, r.first, r.last);
    }
    register_drawing("memory_bitmap", memory_bitmap);
    if (window_screen != nullptr) register_drawing("window", window_screen);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroy_bitmap(memory_bitmap);
    rom_image = nullptr;
    work_ram = nullptr;
    return 0;
}
