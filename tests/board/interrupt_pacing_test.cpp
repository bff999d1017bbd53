// Interrupt pacing: vector alternation, the host's looks, the pause and the close
// request. The real tick source and real key events are tested in a window
// (window_test.cpp).
#include <allegro.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board_fixture.h"
#include "cpu/cpu.h"

using namespace std::chrono_literals;

namespace {

using Pacing = BoardTest;

// Calls period_hook directly, or on a HookThread where the call may block, and checks the vector
// it returns, the pause that F1 starts and what close_requested does to cpu_running. The tests
// share the fixture's starting state, from which the first call gives 0x08 and the second 0x10. A
// pause is seen as a wait that times out, so a return that is expected gets a much longer limit
// than one that must not come.
TEST_F(Pacing, VectorsAlternateAcrossTheWrap) {
    for (int call = 1; call <= 1030; ++call) {
        ASSERT_EQ(period_hook(), call % 2 == 1 ? 0x08 : 0x10) << "call " << call;
    }
}

TEST_F(Pacing, TimerTickOnlyRaisesThePendingFlag) {
    // Cleared first, so that the 1 seen below can come from timer_tick alone.
    interrupt_pending = 0;
    const uint8_t toggle = vector_toggle;
    timer_tick();
    EXPECT_EQ(interrupt_pending.load(), 1);
    timer_tick();  // ticks do not queue
    EXPECT_EQ(interrupt_pending.load(), 1);
    EXPECT_EQ(vector_toggle, toggle);
}

TEST_F(Pacing, PatchHookLeavesTheRegistersAlone) {
    CpuRegisters regs{};
    regs.PC.set(0x1234);
    regs.AF.set(0xBEEF);
    const CpuRegisters before = regs;
    patch_hook(regs);
    EXPECT_EQ(regs, before);
}

TEST_F(Pacing, F1PausesUntilF2AndReleasingF1DoesNotResume) {
    press_key(KEY_F1);
    {
        HookThread hook;
        EXPECT_FALSE(hook.wait_return(100ms)) << "F1 held: the hook must wait";
        release_key(KEY_F1);
        EXPECT_FALSE(hook.wait_return(100ms)) << "releasing F1 must not resume";
        press_key(KEY_F2);
        EXPECT_TRUE(hook.wait_return(2000ms)) << "F2 must resume";
        EXPECT_FALSE(close_requested) << "resumed only through the test's own release";
        EXPECT_EQ(hook.vector, 0x08);
    }
    EXPECT_TRUE(cpu_running) << "the pause itself does not stop the run";
    release_key(KEY_F2);
    EXPECT_EQ(period_hook(), 0x10) << "the paused call used up its vector";
}

// Esc, however short, ends a pause as the close button does: the game held there
// reads no port that could see it. After F2 the first tap of Esc counts at the
// game's next read of port 1.
TEST_F(Pacing, EscEndsAPauseAndTheRunAndCountsRightAfterF2) {
    press_key(KEY_F1);
    {
        HookThread hook;
        EXPECT_FALSE(hook.wait_return(100ms)) << "F1 held: the hook must wait";
        press_key(KEY_ESC);
        release_key(KEY_ESC);
        EXPECT_TRUE(hook.wait_return(2000ms)) << "a tap of Esc must end the pause";
        EXPECT_TRUE(close_requested) << "and end the run as the close button does";
        EXPECT_EQ(hook.vector, 0x08);
    }
    EXPECT_FALSE(cpu_running);

    close_requested = false;
    cpu_running = true;
    {
        HookThread hook;
        EXPECT_FALSE(hook.wait_return(100ms)) << "F1 still held: paused again";
        press_key(KEY_F2);
        EXPECT_TRUE(hook.wait_return(2000ms)) << "F2 must resume";
    }
    release_key(KEY_F1);
    release_key(KEY_F2);
    EXPECT_TRUE(cpu_running);
    press_key(KEY_ESC);
    release_key(KEY_ESC);
    EXPECT_EQ(port_in(1), 0x81);
    EXPECT_FALSE(cpu_running) << "the first Esc after F2 was lost";
    EXPECT_FALSE(close_requested);
}

TEST_F(Pacing, NoPauseWithoutF1AtTheCall) {
    press_key(KEY_F2);  // F2 while not paused does nothing
    HookThread hook;
    EXPECT_TRUE(hook.wait_return(1000ms));
    EXPECT_EQ(hook.vector, 0x08);
}

TEST_F(Pacing, F1AndF2TogetherNeverPause) {
    press_key(KEY_F1);
    press_key(KEY_F2);
    for (int call = 1; call <= 3; ++call) {
        HookThread hook;
        EXPECT_TRUE(hook.wait_return(1000ms)) << "call " << call;
        EXPECT_EQ(hook.vector, call % 2 == 1 ? 0x08 : 0x10);
    }
}

TEST_F(Pacing, CloseRequestEndsThePause) {
    press_key(KEY_F1);
    HookThread hook;
    EXPECT_FALSE(hook.wait_return(100ms));
    // Set while the hook is already waiting, so the wait itself has to notice it; unlike a resume
    // by F2, this return leaves cpu_running false.
    close_requested = true;
    EXPECT_TRUE(hook.wait_return(2000ms));
    EXPECT_EQ(hook.vector, 0x08);
    EXPECT_FALSE(cpu_running);
}

TEST_F(Pacing, CloseRequestStopsTheRunAtTheNextCall) {
    EXPECT_EQ(period_hook(), 0x08);
    EXPECT_TRUE(cpu_running);
    close_requested = true;
    // The call that sees the request still returns its vector in turn.
    EXPECT_EQ(period_hook(), 0x10);  // the alternation goes on
    EXPECT_FALSE(cpu_running);
}

// A call that the host's work says is no tick is the host's own: no interrupt
// handed out, the vectors' turn kept, no pause entered with F1 down, and a stop
// request still stops the run.
TEST_F(Pacing, AHostCallHandsOutNoInterruptAndKeepsTheTurn) {
    host_work = [](uint8_t) { return false; };
    press_key(KEY_F1);
    {
        HookThread hook;
        EXPECT_TRUE(hook.wait_return(1000ms)) << "the host's call does not pause";
        EXPECT_EQ(hook.vector, 0xFFFF);
    }
    EXPECT_EQ(vector_toggle, 0);
    release_key(KEY_F1);
    close_requested = true;
    EXPECT_EQ(period_hook(), 0xFFFF);
    EXPECT_FALSE(cpu_running) << "the host's call stops a run asked to end";
    host_work = tick_requested;
    close_requested = false;
    EXPECT_EQ(period_hook(), 0x08) << "the next tick takes the turn the host's call left";
    EXPECT_EQ(period_hook(), 0x10);
}

// Each way in raises its own bit; bits raised again before they are taken are one
// request, and the period hook is told exactly which came. Only a tick hands out
// an interrupt.
TEST_F(Pacing, EachRequestRaisesItsOwnBitAndOnlyATickGetsAVector) {
    interrupt_pending = 0;
    timer_tick();
    timer_tick();  // ticks do not queue
    raise_pending(pending_input);
    EXPECT_EQ(take_requests(), pending_tick | pending_input);
    EXPECT_EQ(take_requests(), 0);
    request_stop();
    EXPECT_EQ(take_requests(), pending_stop);
    EXPECT_TRUE(close_requested.load());
    close_requested = false;

    uint8_t seen = 0;
    static uint8_t* seen_by_host = &seen;
    host_work = [](uint8_t requests) {
        *seen_by_host = requests;
        return tick_requested(requests);
    };
    const struct {
        uint8_t requests;
        uint16_t vector;
    } calls[] = {{pending_input, 0xFFFF}, {pending_tick | pending_input, 0x08}, {pending_call, 0xFFFF},
                 {pending_tick, 0x10}, {pending_stop, 0xFFFF}};
    for (const auto& call : calls) {
        period_requests = call.requests;
        EXPECT_EQ(period_hook(), call.vector) << int(call.requests);
        EXPECT_EQ(seen, call.requests);
    }
    EXPECT_EQ(vector_toggle, 2);
}

TEST_F(Pacing, CloseRequestedBeforeF1DoesNotPause) {
    close_requested = true;
    press_key(KEY_F1);
    HookThread hook;
    EXPECT_TRUE(hook.wait_return(1000ms));
}

}  // namespace
