// The board's costs on the CPU's paths and the host's costs around them:
//   mem_read / mem_write   memory map throughput by range
//   video_write            one store into video RAM: eight pixels of the picture
//   video_repaint          all of video RAM written once, as a game clearing the screen
//   putpixel_x8/...        the eight pixels drawn straight onto a bitmap, what each
//                          video write would cost if it drew into the screen rather
//                          than the picture: on a memory bitmap and, with a display,
//                          on a 256x256 8-bit window
//   blit_*bit/...          the library's blit of a 672x768 memory bitmap to a 672x768
//                          window of the same depth (the picture at scale 3), whole
//                          and a 48-pixel-wide strip (16 game columns): what picks
//                          the screen depth
//   present/...            the display's presentation at its scale (3 on a 1920x1080
//                          screen): a full frame and a 16-column strip, scaling included
//   hand_over/...          the emulation thread's part of presenting a frame: the
//                          picture's changes copied to the presenting thread and that
//                          thread woken (it scales and blits on its own meanwhile)
//   tick_wake/...          how late a waiting thread runs after the tick's store:
//                          std::atomic::wait with notify_one against 1 ms polling
//   snapshot/take, /put    the board's state taken, and put back with the picture
//                          redrawn (of the demo game in play)
//   rewind_ring/push       a frame recorded from the demo game pushed into the ring:
//                          with snapshot/take, what the rewind costs each frame of play
//   rewind_ring/pop_and_put    each frame of a rewind: a frame popped and put back
//   rewind_ring/demo_60s   the ring's memory after 60 s of the demo in play (3600
//                          frames), against whole states and the ring's bound
//   state_file/save, /load a slot saved (written, synced, renamed) and read back
//   screenshot/save        the picture written as a new PNG
//                          (the files go to a temporary directory, removed after)
// Without a display the window cases are not registered.
//
//   board_bench                        memory and wake-up cases only
//   DISPLAY=:57 board_bench            also the window cases (e.g. under Xvfb :57)
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/controls.h"
#include "board/picture.h"
#include "board/rewind_ring.h"
#include "board/snapshot_format.h"
#include "cpu/cpu.h"
#include "shell/saves/screenshot.h"
#include "shell/saves/state_files.h"
#include "shell/screen/display.h"
#include "shell/screen/presenter.h"

namespace {

std::vector<uint8_t> rom(rom_image_size);
std::vector<uint8_t> ram(work_ram_size);
BITMAP* memory_bitmap = nullptr;
bool have_display = false;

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

void video_write(benchmark::State& state) {
    uint32_t offset = 0;
    uint8_t value = 0x5A;
    for (auto _ : state) {
        mem_write(static_cast<uint16_t>(0x2400 + offset), value);
        if (++offset == 0x1C00) offset = 0;
        value = static_cast<uint8_t>(value * 5 + 1);
    }
    (void)take_changes();
    state.SetItemsProcessed(state.iterations());
}

void video_repaint(benchmark::State& state) {
    uint8_t value = 0;
    for (auto _ : state) {
        for (uint32_t a = 0x2400; a < 0x4000; ++a) mem_write(static_cast<uint16_t>(a), value);
        value = static_cast<uint8_t>(~value);
    }
    (void)take_changes();
    state.SetItemsProcessed(state.iterations() * 0x1C00);
}

// The screen modes the window cases need, set when a case starts.
enum class Screen { none, old_window, blit8, blit32, display };
Screen current = Screen::none;

bool use(Screen wanted, int depth = 8, int width = 256, int height = 256) {
    if (current == wanted) return true;
    current = Screen::none;
    if (wanted == Screen::display) {
        if (!open_display(picture)) return false;
    } else {
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, width, height, 0, 0) != 0) return false;
    }
    set_window_title("vexmoor board bench");
    current = wanted;
    return true;
}

void putpixel_x8(benchmark::State& state, bool on_window) {
    if (on_window && !use(Screen::old_window)) {
        state.SkipWithError("no 8-bit 256x256 window");
        return;
    }
    BITMAP* target = on_window ? screen : memory_bitmap;
    int x = 0;
    int colour = 15;
    for (auto _ : state) {
        for (int j = 0; j < 8; ++j) putpixel(target, x, 255 - j, colour);
        if (++x == 224) x = 0;
        colour ^= 15;
    }
    state.SetItemsProcessed(state.iterations());
}

void library_blit(benchmark::State& state, int depth, int width) {
    if (!use(depth == 8 ? Screen::blit8 : Screen::blit32, depth, 672, 768)) {
        state.SkipWithError("no 672x768 window at this depth");
        return;
    }
    BITMAP* source = create_bitmap_ex(depth, 672, 768);
    clear_to_color(source, makecol_depth(depth, 255, 255, 255));
    for (auto _ : state) blit(source, screen, 0, 0, 0, 0, width, 768);
    destroy_bitmap(source);
}

// The picture changed all over, or in 16 columns with every byte changed.
void change_picture(bool whole, uint8_t& value) {
    if (whole) {
        mark_all_changed();
        return;
    }
    for (uint32_t a = 0x2400 + 100 * 32; a < 0x2400 + 116 * 32; ++a) mem_write(static_cast<uint16_t>(a), value);
    value = static_cast<uint8_t>(~value);
}

void present(benchmark::State& state, bool whole) {
    if (!use(Screen::display)) {
        state.SkipWithError("no display");
        return;
    }
    uint8_t value = 0x55;
    for (auto _ : state) {
        state.PauseTiming();
        change_picture(whole, value);
        const PictureRect changed = take_changes();
        state.ResumeTiming();
        present_picture(picture, changed);
    }
    state.counters["scale"] = display_scale();
}

void hand_over(benchmark::State& state, bool whole) {
    if (!use(Screen::display)) {
        state.SkipWithError("no display");
        return;
    }
    start_presenter();
    uint8_t value = 0x55;
    for (auto _ : state) {
        state.PauseTiming();
        change_picture(whole, value);
        state.ResumeTiming();
        hand_over_picture();
    }
    stop_presenter();
}

// One waiter, one thread that stores and wakes it at random moments; the time from
// the store to the waiter running again, in microseconds (median and 99th percentile).
void tick_wake(benchmark::State& state, bool atomic_wait) {
    std::vector<double> late;
    for (auto _ : state) {
        interrupt_pending.store(0);
        std::atomic<int64_t> stored_at{0};
        std::thread ticker([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + (late.size() * 337) % 3000));
            stored_at.store(std::chrono::steady_clock::now().time_since_epoch().count());
            interrupt_pending.store(1, std::memory_order_release);
            interrupt_pending.notify_one();
        });
        if (atomic_wait) {
            interrupt_pending.wait(0, std::memory_order_acquire);
        } else {
            while (interrupt_pending.load(std::memory_order_acquire) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int64_t woke = std::chrono::steady_clock::now().time_since_epoch().count();
        late.push_back(static_cast<double>(woke - stored_at.load()) / 1000.0);
        ticker.join();
    }
    std::sort(late.begin(), late.end());
    state.counters["median_us"] = late[late.size() / 2];
    state.counters["p99_us"] = late[late.size() * 99 / 100];
    interrupt_pending.store(0);
}

// ---------------------------------------------------------------- saved states

// The demo game played as a player plays it (coin, start, then moving and firing
// by turns), a tick every 20,000 instructions as in the headless tool, and the
// board's state taken every second tick: one video frame at 120 ticks a second.
std::vector<BoardSnapshot> demo_frames;

uint32_t demo_tick = 0;
ControlSet demo_controls(uint32_t tick) {
    const ControlSet fire = control_bit(Control::fire);
    if (tick >= 300 && tick < 310) return control_bit(Control::coin);
    if (tick >= 320 && tick < 330) return control_bit(Control::start1);
    if (tick < 400) return 0;
    switch (tick / 60 % 3) {
        case 0: return fire | control_bit(Control::right);
        case 1: return fire | control_bit(Control::left);
        default: return fire;
    }
}

bool demo_host_tick(uint8_t) {
    ++demo_tick;
    set_controls(ControlSource::script, demo_controls(demo_tick));
    if (demo_tick % 2 == 0 && demo_tick > 400) take_board_snapshot(demo_frames.emplace_back());
    return true;
}

// False when the demo's image is not there (it is built with the demo).
bool record_demo_frames(size_t count) {
    if (!demo_frames.empty()) return true;
    std::FILE* f = std::fopen(DEMO_IMAGE, "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> demo_rom(rom_image_size, 0);
    const size_t loaded = std::fread(demo_rom.data(), 1, 0x2000, f);
    std::fclose(f);
    if (loaded == 0) return false;
    std::vector<uint8_t> demo_ram(work_ram_size, 0);
    rom_image = demo_rom.data();
    work_ram = demo_ram.data();
    clear_picture();
    host_work = demo_host_tick;
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    for (uint64_t steps = 1; demo_frames.size() < count; ++steps) {
        cpu_step();
        if (steps % 20000 == 0) raise_pending(pending_tick);
    }
    host_work = tick_requested;
    set_controls(ControlSource::script, 0);
    interrupt_pending.store(0);
    // The board is left as the last frame found it, in the bench's own buffers.
    std::copy(demo_ram.begin(), demo_ram.end(), ram.begin());
    std::copy(demo_rom.begin(), demo_rom.end(), rom.begin());
    rom_image = rom.data();
    work_ram = ram.data();
    return true;
}

constexpr size_t demo_frame_count = rewind_frames;  // 60 s

bool have_demo(benchmark::State& state) {
    if (record_demo_frames(demo_frame_count)) return true;
    state.SkipWithError("no demo image at " DEMO_IMAGE);
    return false;
}

void snapshot_take(benchmark::State& state) {
    if (!have_demo(state)) return;
    BoardSnapshot snapshot;
    for (auto _ : state) {
        take_board_snapshot(snapshot);
        benchmark::DoNotOptimize(snapshot);
    }
}

// Two frames a second apart put back by turns, so that every put redraws what
// changed in between.
void snapshot_put(benchmark::State& state) {
    if (!have_demo(state)) return;
    size_t k = 0;
    for (auto _ : state) {
        put_board_snapshot(demo_frames[k]);
        k = k == 0 ? 60 : 0;
    }
    (void)take_changes();
}

// The frames of play pushed in turn; with snapshot/take, what the ring costs
// each frame of play.
void ring_push_frame(benchmark::State& state) {
    if (!have_demo(state)) return;
    RewindRing ring;
    size_t k = 0;
    for (auto _ : state) {
        ring_push(ring, demo_frames[k]);
        if (++k == demo_frames.size()) k = 0;
    }
}

void ring_pop_and_put(benchmark::State& state) {
    if (!have_demo(state)) return;
    RewindRing ring;
    BoardSnapshot snapshot;
    for (auto _ : state) {
        if (ring.frames == 0) {
            state.PauseTiming();
            for (const BoardSnapshot& f : demo_frames) ring_push(ring, f);
            state.ResumeTiming();
        }
        ring_pop(ring, snapshot);
        put_board_snapshot(snapshot);
    }
    (void)take_changes();
}

void ring_demo_60s(benchmark::State& state) {
    if (!have_demo(state)) return;
    size_t bytes = 0;
    for (auto _ : state) {
        RewindRing ring;
        for (const BoardSnapshot& f : demo_frames) ring_push(ring, f);
        bytes = ring_bytes(ring);
    }
    constexpr double mib = 1024.0 * 1024.0;
    state.counters["frames"] = static_cast<double>(demo_frames.size());
    state.counters["ring_MiB"] = static_cast<double>(bytes) / mib;
    state.counters["whole_states_MiB"] = static_cast<double>(demo_frames.size() * snapshot_payload_size) / mib;
    state.counters["bound_MiB"] = static_cast<double>(ring_bound_bytes) / mib;
}

// A directory of its own for the file cases, as the state home and home.
std::string scratch_dir;

void state_file_save(benchmark::State& state) {
    if (!have_demo(state)) return;
    setenv("XDG_STATE_HOME", scratch_dir.c_str(), 1);
    for (auto _ : state)
        if (!save_state_slot("invaders", 0, demo_frames[0]).saved) state.SkipWithError("cannot save");
}

void state_file_load(benchmark::State& state) {
    if (!have_demo(state)) return;
    setenv("XDG_STATE_HOME", scratch_dir.c_str(), 1);
    BoardSnapshot snapshot;
    if (!save_state_slot("invaders", 1, demo_frames[0]).saved) state.SkipWithError("cannot save");
    for (auto _ : state)
        if (load_state_slot("invaders", 1, snapshot) != LoadVerdict::loaded) state.SkipWithError("cannot load");
}

void screenshot_save(benchmark::State& state) {
    if (!have_demo(state)) return;
    setenv("HOME", scratch_dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch_dir.c_str(), 1);
    put_board_snapshot(demo_frames[0]);
    PictureCopy copy;
    copy_picture(copy);
    std::time_t when = 0;
    for (auto _ : state)
        if (!save_screenshot("invaders", copy, ++when).saved) state.SkipWithError("cannot save");
}

// Allegro on the X system when a display is there, otherwise without any
// platform driver.
void start_allegro() {
    if (std::getenv("DISPLAY") != nullptr && allegro_init() == 0) {
        have_display = true;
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
    benchmark::RegisterBenchmark("video_write", video_write);
    benchmark::RegisterBenchmark("video_repaint", video_repaint)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("putpixel_x8/memory_bitmap", putpixel_x8, false);
    if (have_display) {
        benchmark::RegisterBenchmark("putpixel_x8/window_8bit_256", putpixel_x8, true);
        for (const int depth : {8, 32}) {
            const std::string name = "blit_" + std::to_string(depth) + "bit/";
            benchmark::RegisterBenchmark((name + "full_672x768").c_str(), library_blit, depth, 672)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "strip_48x768").c_str(), library_blit, depth, 48)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark("present/full_frame", present, true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("present/16_columns", present, false)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("hand_over/full_frame", hand_over, true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("hand_over/16_columns", hand_over, false)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("snapshot/take", snapshot_take)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("snapshot/put", snapshot_put)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rewind_ring/push", ring_push_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rewind_ring/pop_and_put", ring_pop_and_put)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("rewind_ring/demo_60s", ring_demo_60s)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("state_file/save", state_file_save)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("state_file/load", state_file_load)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("screenshot/save", screenshot_save)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("tick_wake/atomic_wait", tick_wake, true)->Iterations(300)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tick_wake/sleep_poll_1ms", tick_wake, false)->Iterations(300)->Unit(benchmark::kMillisecond);

    std::string pattern = (std::filesystem::temp_directory_path() / "vexmoor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    scratch_dir = pattern;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    close_display();
    std::filesystem::remove_all(scratch_dir);
    destroy_bitmap(memory_bitmap);
    rom_image = nullptr;
    work_ram = nullptr;
    return 0;
}
