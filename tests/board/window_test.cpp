// The board on the real library: the board's tick from the library's timer, the
// controls fed by real X key events while the pause waits, and video writes reaching
// the window through the presenting thread.
#include <allegro.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/play/tick_timer.h"
#include "shell/screen/display.h"
#include "shell/screen/presenter.h"
#include "shell/screen/x_window.h"
#include "window_fixture.h"
#include "x_tools.h"

using namespace std::chrono_literals;

namespace {

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class Window : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        const std::optional<std::string> id = find_window(window_title);
        ASSERT_TRUE(id.has_value()) << "window \"" << window_title << "\" not found";
        window = *id;
    }
    void TearDown() override {
        // A test that failed half-way leaves no tick or presenting thread behind.
        stop_ticks();
        host_tick = [] {};
        stop_presenter();
        for (const char* k : {"F1", "F2", "Control_L", "Control_R"}) x_key_up(window, k);
        BoardTest::TearDown();
    }
    std::string window;
};

// The library's timer at the period the program asks of it, counted by a callback
// of its own: the library calls a late callback again for each period it missed,
// so the count keeps the timer's rate even on a loaded machine: over 2 s it was
// 119.74-120.50 a second in forty runs beside a build on the same two cores.
std::atomic<int> timer_calls{0};
void count_timer_call() { timer_calls.fetch_add(1, std::memory_order_relaxed); }

TEST_F(Window, TimerRunsAtTheBoardsRate) {
    ASSERT_EQ(install_int_ex(count_timer_call, tick_timer_period(board_ticks_per_second)), 0);
    std::this_thread::sleep_for(300ms);  // its first calls can come in a burst
    const int calls_before = timer_calls.load();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const int calls = timer_calls.load() - calls_before;
    const double rate = calls / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    remove_int(count_timer_call);
    RecordProperty("timer_calls_per_second_x100", static_cast<int>(rate * 100 + 0.5));
    EXPECT_GE(rate, 119.0);
    EXPECT_LE(rate, 121.0);
}

// timer_tick at the board's rate, taken up as the run loop takes it: a wait on the
// flag, then period_hook for the vector, by turns. Ticks do not queue, so a loaded
// machine can show fewer of them but never more than the timer gives.
TEST_F(Window, TicksTakenUpWithTheVectorsByTurns) {
    interrupt_pending = 0;
    ASSERT_TRUE(set_tick_rate(board_ticks_per_second));
    const auto take_tick = [] {
        interrupt_pending.wait(0, std::memory_order_acquire);
        interrupt_pending.store(0);
        return std::chrono::steady_clock::now();
    };
    for (const auto warm = take_tick(); take_tick() - warm < 300ms;) {
    }
    int of_vector[2] = {0, 0};  // RST 08h, RST 10h
    uint16_t last = 0x10;
    int out_of_turn = 0;
    const auto first = take_tick();
    auto latest = first;
    while (latest - first < 1s) {
        const uint16_t vector = period_hook();
        out_of_turn += vector == last;
        last = vector;
        ++of_vector[vector == 0x10];
        latest = take_tick();
    }
    stop_ticks();
    const int taken = of_vector[0] + of_vector[1];
    const double rate = taken / std::chrono::duration<double>(latest - first).count();
    EXPECT_LE(rate, 121.0);
    EXPECT_GE(taken, 20) << "hardly any ticks";
    EXPECT_EQ(out_of_turn, 0);
    EXPECT_LE(std::abs(of_vector[0] - of_vector[1]), 1) << of_vector[0] << " of RST 08h, " << of_vector[1] << " of RST 10h";
}

TEST_F(Window, PauseFollowsRealKeyEvents) {
    x_key_down(window, "F1");
    ASSERT_TRUE(wait_for([] { return control_held(Control::pause); }, 3000ms)) << "F1 never reached the controls";
    HookThread hook;
    EXPECT_FALSE(hook.wait_return(150ms)) << "F1 held: the hook must wait";
    x_key_up(window, "F1");
    ASSERT_TRUE(wait_for([] { return !control_held(Control::pause); }, 3000ms));
    EXPECT_FALSE(hook.wait_return(150ms)) << "releasing F1 must not resume";
    x_key_down(window, "F2");
    EXPECT_TRUE(hook.wait_return(3000ms)) << "F2, seen by the library while the pause waits, must resume";
    EXPECT_FALSE(close_requested);
    EXPECT_EQ(hook.vector, 0x08);
}

TEST_F(Window, EitherRealCtrlKeyFires) {
    for (const char* ctrl : {"Control_L", "Control_R"}) {
        SCOPED_TRACE(ctrl);
        EXPECT_EQ(port_in(1), 0x81);
        x_key_down(window, ctrl);
        EXPECT_TRUE(wait_for([] { return port_in(1) == 0x91; }, 3000ms));
        EXPECT_EQ(port_in(2), 0x10);
        x_key_up(window, ctrl);
        EXPECT_TRUE(wait_for([] { return port_in(1) == 0x81; }, 3000ms));
    }
}

// A pattern over the whole video RAM must show in the window itself, pixel for
// pixel: the 224x256 picture and nothing beside it.
TEST_F(Window, VideoWritesReachTheWindow) {
    auto pattern = [](uint32_t a) { return static_cast<uint8_t>(a * 37 + (a >> 5) * 11 + 3); };
    for (uint32_t a = 0x2400; a < 0x4000; ++a) mem_write(static_cast<uint16_t>(a), pattern(a));
    present_picture(picture, take_changes());

    auto expected = [&](int x, int y) -> uint32_t {
        const int from_bottom = 255 - y;
        const uint32_t addr = 0x2400 + x * 32 + from_bottom / 8;
        if (!((pattern(addr) >> (from_bottom % 8)) & 1)) return window_rgb(0);
        return window_rgb(y >= 192 ? 2 : y >= 64 ? 15 : y >= 32 ? 4 : 15);
    };
    int wrong = -1;
    std::optional<Screenshot> shot;
    // The library copies its screen into the window from its own thread.
    for (int attempt = 0; attempt < 20 && wrong != 0; ++attempt) {
        if (attempt) std::this_thread::sleep_for(150ms);
        shot = take_screenshot(window);
        if (!shot || shot->width != 224 || shot->height != 256) continue;
        wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 224; ++x) wrong += shot->pixel(x, y) != expected(x, y);
    }
    ASSERT_TRUE(shot.has_value()) << "no screenshot";
    EXPECT_EQ(shot->width, 224);
    EXPECT_EQ(shot->height, 256);
    EXPECT_EQ(wrong, 0) << "pixels that differ from the pattern";
}

// Whether the window shows `value` as the video byte at the bottom of column x
// (rows 248-255, the green band).
bool shows_bottom_byte(const std::string& window, int x, uint8_t value) {
    std::optional<Screenshot> shot = take_screenshot(window);
    if (!shot || shot->width != 224) return false;
    for (int j = 0; j < 8; ++j)
        if (shot->pixel(x, 255 - j) != window_rgb((value >> j) & 1 ? 2 : 0)) return false;
    return true;
}

// The run loop's side of `count` ticks, as the program has it: the flag taken up,
// period_hook called, and with it the host's tick.
bool serve_ticks(int count) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (count > 0 && std::chrono::steady_clock::now() < deadline) {
        if (interrupt_pending.exchange(0) != 0) {
            (void)period_hook();
            --count;
        }
        std::this_thread::sleep_for(200us);
    }
    return count == 0;
}

// The program's way: at each tick the picture is handed to the presenting thread,
// which shows it.
TEST_F(Window, WriteIsShownAfterTheNextTick) {
    start_presenter();
    host_tick = hand_over_picture;
    ASSERT_TRUE(set_tick_rate(board_ticks_per_second));
    const int x = 150;  // byte 0 of the column: rows 248-255
    for (const uint8_t value : {0xA5, 0x3C}) {
        SCOPED_TRACE(testing::Message() << "value 0x" << std::hex << int(value));
        mem_write(static_cast<uint16_t>(0x2400 + x * 32), value);
        ASSERT_TRUE(serve_ticks(1));
        EXPECT_TRUE(wait_for([&] { return shows_bottom_byte(window, x, value); }, 3000ms))
            << "not on screen after the tick";
    }
}

// While the presenter is held in a blit (here by the library's own X lock, which a
// busy X server holds as long), the emulation thread goes on handing pictures over
// without waiting, and the last one is shown once the screen is free.
TEST_F(Window, HandOverNeverWaitsForTheScreen) {
    start_presenter();
    const int x = 60;
    const auto write_and_hand_over = [x](uint8_t value) {
        mem_write(static_cast<uint16_t>(0x2400 + x * 32), value);
        hand_over_picture();
    };
    write_and_hand_over(0x0F);
    ASSERT_TRUE(wait_for([&] { return shows_bottom_byte(window, x, 0x0F); }, 3000ms));

    std::atomic<bool> done{false};
    std::thread emulation;
    bool returned = false, shown_while_held = false;
    {
        const LibraryXLock lock;
        emulation = std::thread([&] {
            for (int k = 1; k <= 60; ++k) {
                write_and_hand_over(static_cast<uint8_t>(k));
                std::this_thread::sleep_for(1ms);
            }
            done = true;
        });
        returned = wait_for([&] { return done.load(); }, 3000ms);
        shown_while_held = shows_bottom_byte(window, x, 60);
    }
    emulation.join();
    EXPECT_TRUE(returned) << "a hand-over waited for the screen";
    EXPECT_FALSE(shown_while_held) << "the presenter was not held, so this proves nothing";
    EXPECT_TRUE(wait_for([&] { return shows_bottom_byte(window, x, 60); }, 3000ms)) << "the last picture shown after";
}

TEST(WindowScale, LargestWholeScaleThatFits) {
    struct Case {
        int width, height, window, fullscreen;
    };
    // Height binds on landscape desktops, width on tall ones (896 = 224 * 4).
    const Case cases[] = {
        {1920, 1080, 3, 4}, {640, 480, 1, 1},   {2560, 1440, 5, 5}, {3840, 2160, 8, 8},
        {1366, 768, 2, 3},  {1024, 1104, 4, 4}, {1024, 1103, 3, 4}, {896, 1104, 4, 4},
        {895, 1104, 3, 3},  {800, 1280, 3, 3},  {200, 150, 1, 1},   {0, 0, 1, 1},
        {-1, 1080, 1, 1},   {1920, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(window_scale(c.width, c.height), c.window);
        if (c.width > 0 && c.height > 0) {
            EXPECT_EQ(fullscreen_scale(c.width, c.height), c.fullscreen);
        }
    }
}

}  // namespace
