// Hidden frames under the real CPU core: a test program run with a host that runs
// frames ahead at every frame's end, against the same program run without. The
// board's own run, what the host sees at its ticks, the sound and the picture must
// be those of the run without; what is shown must be the picture frames later.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/controls.h"
#include "board/hidden_frames.h"
#include "board/high_score_table.h"
#include "board/high_score_watch.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "board/sound_triggers.h"
#include "board_fixture.h"
#include "cpu/cpu.h"

using namespace std::chrono_literals;

namespace {

constexpr uint16_t count_08 = 0x2400 + 50 * 32 + 10;  // video bytes: what the picture shows
constexpr uint16_t count_10 = 0x2400 + 60 * 32 + 10;
constexpr uint16_t port1_echo = 0x2400 + 70 * 32 + 10;

constexpr uint8_t lo(uint16_t w) { return static_cast<uint8_t>(w); }
constexpr uint8_t hi(uint16_t w) { return static_cast<uint8_t>(w >> 8); }

// Both handlers count their interrupts into video RAM and write the sound ports
// and the shift register with the count; RST 10h also reads port 1 into video RAM
// and then takes 400 instructions more, as a game's longer work does.
// The main loop reads ports 1 and 3 and counts its rounds in work RAM, so the
// board's state depends on every instruction run, the picture only on the ticks
// and the controls.
void put_counting_program(std::vector<uint8_t>& rom) {
    put(rom, 0x0000, {0x31, 0x00, 0x24, 0xC3, 0x70, 0x00});  // LD SP,0x2400; JP 0x0070
    put(rom, 0x0008, {0xC3, 0x20, 0x00});
    put(rom, 0x0010, {0xC3, 0x40, 0x00});
    put(rom, 0x0020, {0xF5, 0x3A, lo(count_08), hi(count_08), 0x3C, 0x32, lo(count_08), hi(count_08),  // count
                      0xD3, 0x03, 0xD3, 0x04,                                                          // OUT 3, 4
                      0xF1, 0xFB, 0xC9});
    put(rom, 0x0040, {0xF5, 0x3A, lo(count_10), hi(count_10), 0x3C, 0x32, lo(count_10), hi(count_10),
                      0xD3, 0x05, 0xD3, 0x02,                          // OUT 5, 2
                      0xDB, 0x01, 0x32, lo(port1_echo), hi(port1_echo),  // port 1 into the picture
                      0x06, 0xC8, 0x00, 0x10, 0xFD,                      // LD B,200; NOP; DJNZ: 400 more
                      0xF1, 0xFB, 0xC9});
    put(rom, 0x0070, {0xFB,                    // EI
                      0xDB, 0x01,              // 0071 IN A,(1)
                      0x32, 0x01, 0x20,        // LD (0x2001),A
                      0x21, 0x00, 0x20, 0x34,  // LD HL,0x2000; INC (HL)
                      0xDB, 0x03,              // IN A,(3)
                      0x32, 0x02, 0x20,        // LD (0x2002),A
                      0x18, 0xF0});            // JR 0071
}

// The host: at each tick it records what a host sees (the state the rewind ring
// would keep at a frame's end, the picture), acts as the test says, and at a
// frame's end either hands the picture over or runs frames ahead, whose last
// hands over. "Handing over" keeps a screen up to date from the picture's changes.
struct Host {
    int frames_ahead = 0;
    uint32_t ticks = 0;
    std::vector<BoardSnapshot> frame_ends;  // the board at each frame's end
    std::vector<PicturePixels> pictures;    // and its picture
    std::vector<PicturePixels> shown;       // what was handed over, in order
    PicturePixels screen{};
    bool screen_kept = true;                // the screen was the picture at each hand-over
    size_t sounds_before_hidden = 0;
    size_t sounds_in_hidden = 0;
    std::vector<BoardSnapshot> pause_looks;
    std::function<void(uint32_t tick)> at_tick;   // the test's, at a tick of the host
    std::function<void(int step)> hidden_step;   // the test's, between steps in hidden frames
};
Host host;

void hand_over() {
    copy_rect(picture, host.screen, take_changes());
    host.screen_kept = host.screen_kept && host.screen == picture;
    host.shown.push_back(picture);
}

void show_ahead() {
    host.sounds_in_hidden += sound_calls.size() - host.sounds_before_hidden;
    hand_over();
}

// Every call is a tick: the test raises a request for nothing else.
bool host_at_tick(uint8_t) {
    if (game_paused) {  // a look of the pause: let it end
        take_board_snapshot(host.pause_looks.emplace_back());
        release_control(ControlSource::script, Control::pause);
        press_control(ControlSource::script, Control::resume);
        return false;
    }
    release_control(ControlSource::script, Control::resume);
    const bool frame_ends = ++host.ticks % ticks_per_frame == 0;
    if (host.at_tick) host.at_tick(host.ticks);
    if (!frame_ends) return true;
    take_board_snapshot(host.frame_ends.emplace_back());
    host.pictures.push_back(picture);
    if (host.frames_ahead == 0) {
        hand_over();
        return true;
    }
    host.sounds_before_hidden = sound_calls.size();
    EXPECT_TRUE(start_hidden_frames(host.frames_ahead, show_ahead));
    return true;
}

class HiddenFrames : public BoardTest {
protected:
    static constexpr int32_t host_budget = 3;   // never reached by the steps between ticks
    static constexpr int steps_between_ticks = 500;

    void SetUp() override {
        BoardTest::SetUp();
        rom_image_crc = 0x600D;
        host = Host{};
        host_work = host_at_tick;
        tick_budget_periods = host_budget;
        period_raises_interrupt = false;
        put_counting_program(rom);
    }
    void TearDown() override {
        end_hidden_frames();
        host_work = tick_requested;
        tick_budget_periods = 0;
        period_raises_interrupt = false;
        BoardTest::TearDown();
    }

    // The program from reset, for `ticks` ticks of the host's tick source: each tick is
    // taken at the next instruction; the hidden frames it starts run to their end;
    // then the program runs steps_between_ticks instructions. False once the run
    // has ended (and nothing more is run).
    bool run(uint32_t ticks) {
        CpuRegisters regs;
        cpu_reset(regs);
        cpu_start(regs);
        for (int k = 0; k < 200; ++k)  // to the main loop
            if (!cpu_step()) return false;
        for (uint32_t t = 0; t < ticks; ++t) {
            timer_tick();
            if (!cpu_step()) return false;
            for (int step = 0; hidden_frames_running(); ++step) {
                if (host.hidden_step) host.hidden_step(step);
                if (!cpu_step()) return false;
            }
            for (int k = 0; k < steps_between_ticks; ++k)
                if (!cpu_step()) return false;
        }
        return true;
    }

    // The same run with frames_ahead, and without: the host's records of each.
    struct Runs {
        Host ahead, plain;
        std::vector<SoundCall> ahead_sounds, plain_sounds;
        BoardSnapshot ahead_end, plain_end;
    };
    Runs both(int frames_ahead, uint32_t ticks, const std::function<void(uint32_t)>& at_tick = {}) {
        Runs runs;
        for (const int n : {frames_ahead, 0}) {
            SetUp();
            host.frames_ahead = n;
            host.at_tick = at_tick;
            EXPECT_TRUE(run(ticks));
            EXPECT_FALSE(hidden_frames_running());
            (n ? runs.ahead : runs.plain) = host;
            (n ? runs.ahead_sounds : runs.plain_sounds) = sound_calls;
            take_board_snapshot(n ? runs.ahead_end : runs.plain_end);
        }
        return runs;
    }

    // The run two frames ahead, in whose hidden frames from tick `tick` (a frame's
    // end) `event` comes 3000 instructions in, and the run without, where it comes
    // at that tick, while the host is at work on it.
    Runs event_in_them(uint32_t tick, void (*event)()) {
        Runs runs;
        for (const int n : {2, 0}) {
            SetUp();
            host.frames_ahead = n;
            if (n) {
                host.hidden_step = [tick, event](int step) {
                    if (step == 3000 && host.ticks == tick) event();
                };
            } else {
                host.at_tick = [tick, event](uint32_t now) {
                    if (now == tick) event();
                };
            }
            EXPECT_TRUE(run(60));
            (n ? runs.ahead : runs.plain) = host;
            take_board_snapshot(n ? runs.ahead_end : runs.plain_end);
        }
        return runs;
    }
};

// The right control down from tick 21 to tick 40: the hidden frames read what is
// held at the tick they start from.
bool right_held_at(uint32_t tick) { return 21 <= tick && tick <= 40; }
void right_from_21_to_40(uint32_t tick) {
    if (right_held_at(tick)) press_control(ControlSource::script, Control::right);
    else release_control(ControlSource::script, Control::right);
}

TEST_F(HiddenFrames, TheBoardRunsOnAsWithoutThem) {
    for (const int n : {1, 2}) {
        const Runs runs = both(n, 80, right_from_21_to_40);
        // The host saw the same board at every frame's end (what the rewind ring
        // keeps), with the same picture, and nothing else.
        EXPECT_EQ(runs.ahead.ticks, runs.plain.ticks) << n;
        ASSERT_EQ(runs.ahead.frame_ends.size(), 40u) << n;
        EXPECT_TRUE(runs.ahead.frame_ends == runs.plain.frame_ends) << n;
        EXPECT_TRUE(runs.ahead.pictures == runs.plain.pictures) << n;
        EXPECT_EQ(runs.ahead_end, runs.plain_end) << n;
        // Every sound the board made, and only those: none in the hidden frames,
        // whose ticks wrote the sound ports as often as the real ones.
        EXPECT_FALSE(runs.plain_sounds.empty());
        EXPECT_EQ(runs.ahead_sounds, runs.plain_sounds) << n;
        EXPECT_EQ(runs.ahead.sounds_in_hidden, 0u) << n;
        // The host's own again: its work, the core's idling, the sound.
        EXPECT_EQ(host_work, host_at_tick);
        EXPECT_EQ(tick_budget_periods, host_budget);
        EXPECT_FALSE(period_raises_interrupt);
        EXPECT_FALSE(sound_muted);
    }
}

TEST_F(HiddenFrames, WhatIsShownIsThePictureOfTheFramesAhead) {
    for (const int n : {1, 2}) {
        const Runs runs = both(n, 80, right_from_21_to_40);
        const std::vector<PicturePixels>& shown = runs.ahead.shown;
        const std::vector<PicturePixels>& real = runs.plain.pictures;
        ASSERT_EQ(shown.size(), real.size()) << n;
        EXPECT_TRUE(runs.ahead.screen_kept) << "the changes handed over made up the picture shown";
        for (size_t k = 0; k + n < real.size(); ++k) {
            // Frame k ends at tick 2k + 2, which brings RST 10h (the even ticks do),
            // whose handler shows port 1. Its hidden frames run to tick 2(k + n) + 2
            // with the controls of tick 2k + 2; the real board's handlers between
            // read the controls of their own ticks.
            const uint32_t from = 2 * static_cast<uint32_t>(k) + 2, to = from + 2 * n;
            bool controls_change = false;
            for (uint32_t t = from + 2; t < to; t += 2) controls_change |= right_held_at(t) != right_held_at(from);
            if (controls_change) {
                EXPECT_FALSE(shown[k] == real[k + n]) << n << " frame " << k << ": with the controls held then";
            } else {
                EXPECT_TRUE(shown[k] == real[k + n]) << n << " frame " << k;
            }
            EXPECT_FALSE(shown[k] == real[k]) << n << " frame " << k << ": the counts have moved on";
        }
    }
}

// A look of the pause in the hidden frames is a look of the board put back: the
// pause holds the board at the tick they started from, and it plays on from there
// as a board paused at that tick does.
TEST_F(HiddenFrames, APauseBegunInThemHoldsTheRealBoard) {
    const Runs runs = event_in_them(30, [] { press_control(ControlSource::script, Control::pause); });
    ASSERT_EQ(runs.ahead.pause_looks.size(), 1u);
    ASSERT_EQ(runs.plain.pause_looks.size(), 1u);
    EXPECT_EQ(runs.ahead.pause_looks[0], runs.plain.pause_looks[0]);
    EXPECT_EQ(runs.ahead.pause_looks[0], runs.ahead.frame_ends[14]) << "the board of tick 30";
    EXPECT_EQ(runs.ahead.shown.size(), runs.plain.shown.size() - 1) << "the frame of the pause is not run ahead";
    EXPECT_TRUE(runs.ahead.frame_ends == runs.plain.frame_ends);
    EXPECT_EQ(runs.ahead_end, runs.plain_end);
}

// A tick of the host's tick source that comes in the hidden frames ends them; the
// board put back takes it after its next instruction, as a board does when the tick
// comes while its host is at work on the one before.
TEST_F(HiddenFrames, ATimersTickInThemGoesToTheRealBoard) {
    const Runs runs = event_in_them(30, [] { timer_tick(); });
    EXPECT_EQ(runs.ahead.ticks, 61u) << "the timer's tick is the host's";
    EXPECT_EQ(runs.ahead.ticks, runs.plain.ticks);
    EXPECT_TRUE(runs.ahead.frame_ends == runs.plain.frame_ends);
    EXPECT_TRUE(runs.ahead.pictures == runs.plain.pictures);
    EXPECT_EQ(runs.ahead_end, runs.plain_end);
    EXPECT_EQ(runs.ahead.shown.size(), runs.plain.shown.size() - 1) << "that frame is not run ahead";
}

// Esc read in the hidden frames ends the run in them; what is left is then the
// real board of the tick they started from.
TEST_F(HiddenFrames, ARunThatEndsInThemGetsTheRealBoardBack) {
    host.frames_ahead = 2;
    host.hidden_step = [](int step) {
        if (step == 100 && host.ticks == 10) press_control(ControlSource::script, Control::quit);
    };
    EXPECT_FALSE(run(60)) << "Esc ends the run";
    EXPECT_EQ(host.ticks, 10u);
    ASSERT_TRUE(hidden_frames_running()) << "it ended in the hidden frames";
    end_hidden_frames();
    EXPECT_FALSE(hidden_frames_running());
    BoardSnapshot now;
    take_board_snapshot(now);
    EXPECT_EQ(now, host.frame_ends.back());
    EXPECT_TRUE(picture == host.pictures.back());
    EXPECT_FALSE(cpu_running) << "and the run stays ended";
    EXPECT_EQ(host_work, host_at_tick);
    EXPECT_EQ(tick_budget_periods, host_budget);
    EXPECT_FALSE(sound_muted);
}

// The core idles on the host's budget; hidden frames must never wait for the
// tick source, also where the game halts. A watchdog stands in for it should
// they wait, and the test fails.
TEST_F(HiddenFrames, TheyNeverWaitForTheTimer) {
    put(rom, 0x0070, {0xFB, 0x76, 0x18, 0xFD});  // EI; HALT; JR HALT
    tick_budget_periods = 2;
    host.frames_ahead = 2;
    std::atomic<bool> done{false}, woken{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done) {
            if (std::chrono::steady_clock::now() > deadline) {
                woken = true;
                timer_tick();
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(cpu_step());
    // Two ticks, the second of which ends a frame: the first finds the HALT waiting,
    // the second comes in the first's handler (dropped, but a tick all the same).
    for (int t = 0; t < 2 && !woken; ++t) {
        timer_tick();
        ASSERT_TRUE(cpu_step());
        while (hidden_frames_running() && !woken) ASSERT_TRUE(cpu_step());
    }
    done = true;
    watchdog.join();
    EXPECT_FALSE(woken) << "the hidden frames waited for a tick";
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(tick_budget_periods, 2);
}

// The high-score watch writes the kept score into the state the run goes on
// with; until it has, no frames run ahead.
TEST_F(HiddenFrames, NoneStartWhileTheHighScoreWatchWaits) {
    const uint8_t kept[] = {0x50, 0x12};
    arm_high_score_watch(high_score_games[0], std::span<const uint8_t>(kept));
    EXPECT_FALSE(start_hidden_frames(2, show_ahead));
    EXPECT_FALSE(hidden_frames_running());
    EXPECT_EQ(host_work, host_at_tick);
    EXPECT_FALSE(sound_muted);
    disarm_high_score_watch();
    EXPECT_TRUE(start_hidden_frames(2, show_ahead));
    EXPECT_TRUE(hidden_frames_running());
}

}  // namespace
