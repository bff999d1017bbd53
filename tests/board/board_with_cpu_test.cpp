// The board under the real CPU core: the run loop's use of the pacing vectors, of
// the host's looks and of the stop request that port 1 makes.
#include <allegro.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <thread>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board_fixture.h"
#include "cpu/cpu.h"

using namespace std::chrono_literals;

namespace {

using BoardWithCpu = BoardTest;

constexpr uint8_t DI = 0xF3, EI = 0xFB, JR = 0x18, IN_A = 0xDB, RET = 0xC9, HALT = 0x76;

// cpu_run from power-on on a thread of its own, while the test acts on the board;
// the test joins it.
struct RunOnThread {
    std::atomic<bool> returned{false};
    std::thread thread{[this] {
        CpuRegisters regs;
        cpu_reset(regs);
        cpu_run(regs);
        returned = true;
    }};

    bool returns_within(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!returned && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return returned.load();
    }
};

// With interrupts disabled a tick's vector is used up and dropped; after EI the next
// tick brings the CPU to the other restart.
TEST_F(BoardWithCpu, DroppedInterruptStillUsesItsVector) {
    put(rom, 0x0000, {DI, JR, 0xFE});  // DI, then spin on the JR at 0x0001
    put(rom, 0x0008, {JR, 0xFE});
    put(rom, 0x0010, {JR, 0xFE});
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cpu_step());
    interrupt_pending = 1;
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(vector_toggle, 1) << "the run loop asked for the vector";
    EXPECT_EQ(live_regs.PC.word(), 0x0001) << "interrupts were disabled: dropped";

    put(rom, 0x0001, {EI, JR, 0xFE});  // EI, then spin on the JR at 0x0002
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cpu_step());
    ASSERT_EQ(live_regs.PC.word(), 0x0002);
    interrupt_pending = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0010) << "the dropped tick had taken 0x08";
    EXPECT_EQ(vector_toggle, 2);
}

TEST_F(BoardWithCpu, EscEndsTheRunAtThePeriodsEnd) {
    put(rom, 0x0000, {IN_A, 0x01, JR, 0xFC});  // read port 1 forever
    press_key(KEY_ESC);
    CpuRegisters regs;
    cpu_reset(regs);
    const uint16_t pc = cpu_run(regs);
    EXPECT_TRUE(pc == 0x0000 || pc == 0x0002) << pc;
    EXPECT_FALSE(cpu_running);
    EXPECT_EQ(live_regs.AF.hi, 0x81) << "Esc does not change the value read";
}

// A game that never reads its inputs, with interrupts disabled: the close button
// still ends the run, at the first tick after it.
TEST_F(BoardWithCpu, CloseEndsAGameThatNeverReadsItsInputs) {
    put(rom, 0x0000, {DI, JR, 0xFE});
    close_requested = true;
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    bool ended = false;
    for (int step = 0; step < 30000 && !ended; ++step) {
        if (step == 100) timer_tick();
        ended = !cpu_step();
    }
    EXPECT_TRUE(ended) << "the run did not end within a period after the tick";
    EXPECT_EQ(live_regs.PC.word(), 0x0001);
}

// The window closed while the game is paused: the pause ends and the run stops.
TEST_F(BoardWithCpu, CloseDuringAPauseEndsTheRun) {
    put(rom, 0x0000, {EI, IN_A, 0x01, JR, 0xFC});
    put(rom, 0x0008, {EI, RET});
    put(rom, 0x0010, {EI, RET});
    press_key(KEY_F1);
    RunOnThread run;
    EXPECT_FALSE(run.returns_within(50ms)) << "nothing asked the run to end";
    timer_tick();  // the tick that finds F1 down
    EXPECT_FALSE(run.returns_within(200ms)) << "paused, or running on without Esc";
    close_requested = true;
    EXPECT_TRUE(run.returns_within(3000ms)) << "the close request did not end the run";
    if (!run.returned) {  // release a stuck run so the test can end
        press_key(KEY_F2);
        press_key(KEY_ESC);
    }
    run.thread.join();
    EXPECT_FALSE(cpu_running);
}

// A stop request with no tick ever coming (the close button, a signal): the run
// ends whether the loop sleeps in a HALT, sleeps at a period's end while the game
// polls, or never sleeps at all.
TEST_F(BoardWithCpu, StopRequestEndsARunThatNoTickWakes) {
    const struct {
        const char* game;
        std::initializer_list<uint8_t> code;
    } games[] = {
        {"halting", {EI, HALT, JR, 0xFD}},
        {"polling with interrupts enabled", {EI, JR, 0xFE}},
        {"spinning with interrupts disabled", {DI, JR, 0xFE}},
    };
    put(rom, 0x0008, {EI, RET});
    put(rom, 0x0010, {EI, RET});
    tick_budget_periods = 2;  // the host sleeps until the next tick, as the program's does
    for (const auto& g : games) {
        SCOPED_TRACE(g.game);
        put(rom, 0x0000, g.code);
        close_requested = false;
        RunOnThread run;
        EXPECT_FALSE(run.returns_within(30ms)) << "nothing asked the run to end";
        request_stop();
        EXPECT_TRUE(run.returns_within(3000ms)) << "the stop request did not wake the run";
        while (!run.returned) timer_tick();  // a stuck run, released so that the test can end
        run.thread.join();
        EXPECT_FALSE(cpu_running);
    }
    tick_budget_periods = 0;
}

// A game that waits by polling port 1, with the run loop sleeping between ticks
// (a budget of 2 periods) and no tick ever coming: a key alone is not seen, since
// the loop sleeps; the host's input request wakes it, the call hands out no
// interrupt, and the game reads the key and stores it before the host's next call.
uint8_t stored_at_look[3];
int looks = 0;

TEST_F(BoardWithCpu, ALookWakesASleepingPollingGameWithoutATick) {
    put(rom, 0x0000, {EI, IN_A, 0x01, 0x32, 0x00, 0x20, JR, 0xF9});  // EI; IN A,(1); LD (0x2000),A; JR
    put(rom, 0x0008, {0x76});                                        // HALT: no interrupt may come
    put(rom, 0x0010, {0x76});
    looks = 0;
    host_work = [](uint8_t) {
        if (looks < 3) stored_at_look[looks] = work_ram[0];
        ++looks;
        return false;
    };
    tick_budget_periods = 2;
    RunOnThread run;
    std::this_thread::sleep_for(100ms);
    raise_pending(pending_input);  // the first: the game has stored port 1 idle and sleeps
    std::this_thread::sleep_for(100ms);
    press_key(KEY_3);
    std::this_thread::sleep_for(100ms);
    raise_pending(pending_input);  // the key, asleep until this call
    std::this_thread::sleep_for(100ms);
    request_stop();
    run.thread.join();
    tick_budget_periods = 0;
    ASSERT_EQ(looks, 3);
    EXPECT_EQ(stored_at_look[0], 0x81);
    EXPECT_EQ(stored_at_look[1], 0x81) << "the key was seen without a look: the loop did not sleep";
    EXPECT_NE(stored_at_look[2], 0x81) << "the game did not read the key after the look";
    EXPECT_EQ(vector_toggle, 0) << "no interrupt was handed out";
    EXPECT_NE(live_regs.PC.word(), 0x0008);
}

}  // namespace
