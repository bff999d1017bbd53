// The board on the real library: the board's tick from the tick source among the
// host's events, the controls fed by real X key events through our own X connection
// while the pause waits, and video writes reaching the window through the presenting
// thread.
#include <allegro.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/play/tick_source.h"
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
        stop_tick_source();
        stop_presenter();
        for (const char* k : {"F1", "F2", "Control_L", "Control_R"}) x_key_up(window, k);
        BoardTest::TearDown();
    }
    std::string window;
};

// The tick source's own count over 3 s, each tick seen as its count moves: its
// deadlines keep the board's rate exactly, and a late wake-up never gives more
// than one tick owed. A machine busy for more than a frame loses ticks by design
// (the schedule starts again), so the rate is read over the fastest second, which
// a timer set a period after each wake-up, late by its wake-ups, would not reach.
TEST_F(Window, TickSourceRunsAtTheBoardsRate) {
    start_tick_source();
    std::this_thread::sleep_for(300ms);
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<uint32_t, Clock::time_point>> seen;
    const auto end = Clock::now() + 3s;
    for (uint32_t last = ticks_raised(); Clock::now() < end;) {
        const uint32_t now = ticks_raised();
        if (now != last) seen.emplace_back(now, Clock::now());
        last = now;
        std::this_thread::sleep_for(100us);
    }
    stop_tick_source();
    ASSERT_GE(seen.size(), 2u);
    const auto rate = [](const auto& a, const auto& b) {
        return (b.first - a.first) / std::chrono::duration<double>(b.second - a.second).count();
    };
    double fastest_second = 0;
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j) {
            const auto span = seen[j].second - seen[i].second;
            if (span >= 1s && span < 1050ms) fastest_second = std::max(fastest_second, rate(seen[i], seen[j]));
        }
    const double overall = rate(seen.front(), seen.back());
    RecordProperty("ticks_per_second_x100", static_cast<int>(overall * 100 + 0.5));
    EXPECT_GE(fastest_second, 119.0);
    EXPECT_LE(overall, 121.0);  // never more than the board's rate
}

// timer_tick at the board's rate, taken up as the run loop takes it: a wait on the
// flag, then period_hook for the vector, by turns. Ticks do not queue, so a loaded
// machine can show fewer of them but never more than the tick source gives.
TEST_F(Window, TicksTakenUpWithTheVectorsByTurns) {
    interrupt_pending = 0;
    start_tick_source();
    const auto take_tick = [] {
        period_requests = wait_for_requests();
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
    stop_tick_source();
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
        if ((period_requests = take_requests()) != 0) {
            (void)period_hook();
            --count;
        }
        std::this_thread::sleep_for(200us);
    }
    return count == 0;
}

// The program's way, here at every tick rather than at a frame's end: the picture
// handed to the presenting thread, which shows it.
TEST_F(Window, WriteIsShownAfterTheNextTick) {
    start_presenter();
    host_work = [](uint8_t requests) {
        hand_over_picture();
        return tick_requested(requests);
    };
    start_tick_source();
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

// Where `line`, drawn in the library's font at t screen pixels a font pixel, white
// on black, stands whole in the shot: its top-left corner, or nothing. Also its
// white pixels' count.
struct LineFound {
    std::optional<std::pair<int, int>> at;
    int ink = 0;
};
LineFound find_line(const Screenshot& shot, const std::string& line, int t) {
    LineFound found;
    BITMAP* const glyphs = create_bitmap_ex(8, text_length(font, line.c_str()), text_height(font));
    if (glyphs == nullptr) return found;
    clear_to_color(glyphs, 0);
    textout_ex(glyphs, font, line.c_str(), 0, 0, 15, 0);
    for (int y = 0; y < glyphs->h; ++y)
        for (int x = 0; x < glyphs->w; ++x) found.ink += getpixel(glyphs, x, y) != 0 ? t * t : 0;
    const int w = glyphs->w * t, h = glyphs->h * t;
    for (int top = 0; top + h <= shot.height && !found.at; ++top)
        for (int left = 0; left + w <= shot.width && !found.at; ++left) {
            bool same = true;
            for (int y = 0; y < h && same; ++y)
                for (int x = 0; x < w && same; ++x)
                    same = shot.pixel(left + x, top + y) == window_rgb(getpixel(glyphs, x / t, y / t) ? 15 : 0);
            if (same) found.at = {left, top};
        }
    destroy_bitmap(glyphs);
    return found;
}

// The lines found in the shot, one below the other, the first at `first_top`,
// and no other white pixel: nothing of the message cut off or drawn elsewhere
// (the picture is black).
::testing::AssertionResult shows_lines(const Screenshot& shot, const std::vector<std::string>& lines, int t,
                                       int first_top) {
    int ink = 0, last_top = -1;
    for (const std::string& line : lines) {
        const LineFound found = find_line(shot, line, t);
        if (!found.at) return ::testing::AssertionFailure() << "\"" << line << "\" not shown whole";
        if (found.at->second <= last_top) return ::testing::AssertionFailure() << "\"" << line << "\" not below";
        if (last_top < 0 && found.at->second != first_top)
            return ::testing::AssertionFailure() << "\"" << line << "\" at row " << found.at->second << ", not "
                                                 << first_top;
        last_top = found.at->second;
        ink += found.ink;
    }
    int white = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) white += shot.pixel(x, y) == window_rgb(15);
    if (white != ink) return ::testing::AssertionFailure() << white << " white pixels, the lines have " << ink;
    return ::testing::AssertionSuccess();
}

// A message too wide for one line, in the window and in fullscreen, at the scales
// the X screen gives (1 and 1 on 640x480, 3 and 4 on 1920x1080): two lines, whole,
// within the picture, the box's top at the score header's foot (row 32 of the
// picture) and the text its padding of 2t below; at scale 1 the lead gives way so
// that the reason stays whole.
TEST_F(Window, MessageTooWideForOneLineTakesTwo) {
    const std::string text = "could not save screenshot: too many screenshots this second";
    const auto expected = [](int scale) {
        return scale == 1 ? std::vector<std::string>{"could not save... too many", "screenshots this second"}
                          : std::vector<std::string>{"could not save screenshot:", "too many screenshots this second"};
    };
    show_display_message(picture, text);
    for (const bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen ? "fullscreen" : "window");
        if (fullscreen) toggle_fullscreen(picture);
        const int scale = display_scale();
        const int t = (scale + 1) / 2;
        ::testing::AssertionResult shown = ::testing::AssertionFailure() << "no screenshot";
        // The library copies its screen into the window from its own thread.
        for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
            if (attempt) std::this_thread::sleep_for(150ms);
            if (const std::optional<Screenshot> shot = take_screenshot(fullscreen ? "root" : window)) {
                const int picture_top = fullscreen ? (shot->height - picture_height * scale) / 2 : 0;
                shown = shows_lines(*shot, expected(scale), t, picture_top + message_clear_rows * scale + 2 * t);
            }
        }
        EXPECT_TRUE(shown) << "at scale " << scale;
    }
    toggle_fullscreen(picture);
    set_window_title(window_title.c_str());  // the display named it for the game
    show_display_message(picture, "");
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
