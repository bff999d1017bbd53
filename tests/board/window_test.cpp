// The board on the real library: the 8 ms timer, the controls fed by real X key events
// while the pause waits, and video writes reaching the window.
#include <allegro.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "cpu/cpu.h"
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
        for (const char* k : {"F1", "F2", "Control_L", "Control_R"}) x_key_up(window, k);
        BoardTest::TearDown();
    }
    std::string window;
};

// The tick only raises a flag, so it is counted by taking the flag up as fast as
// it comes, as the run loop does.
TEST_F(Window, TimerTicks125TimesASecond) {
    interrupt_pending = 0;
    ASSERT_EQ(install_int(timer_tick, 8), 0);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + 2s;
    int ticks = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (interrupt_pending.exchange(0) != 0) ++ticks;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    remove_int(timer_tick);
    const double rate = ticks / seconds;
    RecordProperty("ticks_per_second", static_cast<int>(rate + 0.5));
    EXPECT_GE(rate, 100.0);
    EXPECT_LE(rate, 140.0);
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
// pixel, with the right-hand 32 columns left black.
TEST_F(Window, VideoWritesReachTheWindow) {
    auto pattern = [](uint32_t a) { return static_cast<uint8_t>(a * 37 + (a >> 5) * 11 + 3); };
    for (uint32_t a = 0x2400; a < 0x4000; ++a) mem_write(static_cast<uint16_t>(a), pattern(a));

    auto expected = [&](int x, int y) -> uint32_t {
        if (x >= 224) return window_rgb(0);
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
        if (!shot || shot->width < 256 || shot->height < 256) continue;
        wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) wrong += shot->pixel(x, y) != expected(x, y);
    }
    ASSERT_TRUE(shot.has_value()) << "no screenshot";
    EXPECT_EQ(wrong, 0) << "pixels that differ from the pattern";
}

}  // namespace
