// A window-less board for debugging the demo: the board library itself (memory
// map and picture, input ports and shift register, sound triggers, interrupt
// pacing and pause) with a script holding the controls, a tick every fixed number
// of instructions instead of the host's tick source, every change of the sound
// ports logged, the picture saved as PPM and the board's state saved and loaded.
//
//   demo_headless IMAGE TICKS [EVENT...]
//     in TICK CONTROLS  from tick TICK on, the script holds CONTROLS: names joined
//                       by commas (coin start1 start2 left right fire tilt quit
//                       pause resume), or "none"
//     shot TICK FILE    at tick TICK, save the picture to FILE (binary PPM, 224x256)
//     save TICK FILE    at tick TICK, save the board's state to FILE (a state file
//                       as the program writes one)
//     load TICK FILE    at tick TICK, put the board back to the state in FILE
//
// Events of one tick run in the order given, so "load 800 a save 800 b" saves what
// was loaded. A state that cannot be saved or loaded ends the run with status 1.
// The image is loaded at 0 (at most 8 KiB) and runs as game 0. Every write to
// ports 3 and 5 that changes the port's value is printed with its tick. While the
// game is paused the ticks go on, one each time the pause looks at the controls,
// so that the script can resume it; the run ends after TICKS ticks, or when the
// game reads port 1 with quit held.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/controls.h"
#include "board/crc32.h"
#include "board/picture.h"
#include "board/sound_triggers.h"
#include "cpu/cpu.h"
#include "shell/saves/state_files.h"

namespace {

constexpr uint32_t instructions_per_tick = 20000;
constexpr uint32_t image_limit = 0x2000;

enum class EventKind { in, shot, save, load };

struct Event {
    uint32_t tick;
    EventKind kind;
    ControlSet held;
    std::string file;
};

constexpr std::pair<std::string_view, EventKind> event_names[] = {
    {"in", EventKind::in}, {"shot", EventKind::shot}, {"save", EventKind::save}, {"load", EventKind::load}};

std::vector<Event> events;
uint32_t tick = 0;
uint32_t ticks = 0;
bool event_failed = false;

constexpr std::pair<std::string_view, Control> control_names[] = {
    {"coin", Control::coin}, {"start1", Control::start1}, {"start2", Control::start2},
    {"left", Control::left}, {"right", Control::right},   {"fire", Control::fire},
    {"tilt", Control::tilt}, {"quit", Control::quit},     {"pause", Control::pause},
    {"resume", Control::resume}};

std::optional<ControlSet> parse_controls(std::string_view text) {
    if (text == "none") return ControlSet{0};
    ControlSet set = 0;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        bool known = false;
        for (const auto& [n, c] : control_names)
            if (n == name) {
                set |= control_bit(c);
                known = true;
            }
        if (!known) return std::nullopt;
        if (comma == std::string_view::npos) return set;
        text.remove_prefix(comma + 1);
    }
}

std::optional<uint32_t> parse_count(std::string_view text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The picture as the window shows it, through the library's default palette (the
// standard VGA one, six bits a channel).
bool save_picture(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", picture_width, picture_height);
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            const RGB& c = default_palette[picture[y][x]];
            const unsigned char rgb[3] = {static_cast<unsigned char>(c.r * 255 / 63),
                                          static_cast<unsigned char>(c.g * 255 / 63),
                                          static_cast<unsigned char>(c.b * 255 / 63)};
            std::fwrite(rgb, 1, sizeof rgb, f);
        }
    const bool written = !std::ferror(f);
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool save_state(const std::string& path) {
    BoardSnapshot snapshot;
    take_board_snapshot(snapshot);
    const SaveResult result = write_state_file(path, snapshot);
    if (!result.saved) std::fprintf(stderr, "cannot save %s: %s\n", path.c_str(), result.reason);
    return result.saved;
}

// As the program loads a state: every effect stopped, the board put back, the
// looping effects the state's ports hold started again.
bool load_state(const std::string& path) {
    BoardSnapshot snapshot;
    const LoadVerdict verdict = read_state_file(path, snapshot);
    if (verdict != LoadVerdict::loaded) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), load_reason(verdict));
        return false;
    }
    stop_all_effects();
    put_board_snapshot(snapshot);
    restart_held_loops();
    return true;
}

void run_events() {
    for (const Event& e : events) {
        if (e.tick != tick || event_failed) continue;
        switch (e.kind) {
            case EventKind::in: set_controls(ControlSource::script, e.held); break;
            case EventKind::shot: event_failed = !save_picture(e.file); break;
            case EventKind::save: event_failed = !save_state(e.file); break;
            case EventKind::load: event_failed = !load_state(e.file); break;
        }
    }
}

// The board calls this at each tick, and while paused at each look at the controls;
// every call is a tick.
bool headless_tick(uint8_t) {
    ++tick;
    run_events();
    if (tick >= ticks || event_failed) close_requested.store(true);  // ends a pause too
    return true;
}

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s IMAGE TICKS [in TICK CONTROLS | shot|save|load TICK FILE]...\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    const auto tick_count = parse_count(argv[2]);
    if (!tick_count) {
        std::fprintf(stderr, "bad tick count %s\n", argv[2]);
        return 2;
    }
    ticks = *tick_count;
    for (int a = 3; a < argc;) {
        std::optional<EventKind> kind;
        for (const auto& [name, k] : event_names)
            if (name == argv[a]) kind = k;
        const auto at = kind && a + 2 < argc ? parse_count(argv[a + 1]) : std::nullopt;
        const auto held = kind == EventKind::in && at ? parse_controls(argv[a + 2]) : std::nullopt;
        if (!at || (kind == EventKind::in && !held)) {
            std::fprintf(stderr, "bad event at %s\n", argv[a]);
            return 2;
        }
        events.push_back({*at, *kind, held.value_or(0), kind == EventKind::in ? "" : argv[a + 2]});
        a += 3;
    }

    std::vector<uint8_t> rom(rom_image_size, 0), ram(work_ram_size, 0);
    FILE* f = std::fopen(argv[1], "rb");
    const size_t loaded = f ? std::fread(rom.data(), 1, image_limit, f) : 0;
    const bool too_big = f && loaded == image_limit && std::fgetc(f) != EOF;
    if (f) std::fclose(f);
    if (loaded == 0 || too_big) {
        std::fprintf(stderr, too_big ? "%s is larger than 8 KiB\n" : "cannot read %s\n", argv[1]);
        return 1;
    }
    rom_image = rom.data();
    rom_image_crc = crc32_of(rom);
    work_ram = ram.data();
    game_variant = 0;
    // Sound on, so that the triggers keep their edge memory; with no sample bank
    // they start and stop nothing.
    sound_enabled = 1;
    host_work = headless_tick;

    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    run_events();  // those of tick 0 hold from the first instruction on
    uint8_t logged[2] = {last_port3, last_port5};
    uint64_t steps = 0;
    while (tick < ticks && !event_failed) {
        if (!cpu_step()) break;
        ++steps;
        const uint8_t now[2] = {last_port3, last_port5};
        for (int k = 0; k < 2; ++k)
            if (now[k] != logged[k]) {
                std::printf("tick %u port %d %02X\n", tick, k == 0 ? 3 : 5, now[k]);
                logged[k] = now[k];
            }
        // The tick itself comes at the next instruction's end, as the tick source's does.
        if (steps % instructions_per_tick == 0) raise_pending(pending_tick);
        if (steps > 2 && (live_regs.SP.word() < 0x2300 || live_regs.SP.word() > 0x2400)) {
            std::printf("stack out of range: SP %04X PC %04X at tick %u\n", live_regs.SP.word(),
                        live_regs.PC.word(), tick);
            return 1;
        }
    }
    if (event_failed) return 1;
    std::printf("ran %u ticks, PC %04X SP %04X\n", tick, live_regs.PC.word(), live_regs.SP.word());
    return 0;
}
