// Interrupt pacing and pause.
//
// timer_tick (board_hooks.h) runs board_ticks_per_second times a second on the
// library's timer thread and only raises interrupt_pending. The run loop then calls
// period_hook, which hands out the two restart vectors by turns (RST 08h, RST 10h:
// the mid-screen and end-of-screen interrupts of the real board) and holds the game
// while the pause control (F1) has paused it, until the resume control (F2).
#pragma once

#include <chrono>
#include <cstdint>

// The real board interrupts twice in each frame of its 60 Hz monitor, so 60 of each
// vector a second; the games' timing is counted in these interrupts.
inline constexpr int board_ticks_per_second = 120;
// So a frame of the monitor spans two ticks.
inline constexpr uint32_t ticks_per_frame = 2;

// Counts the calls of period_hook, wrapping at 256; its low bit picks the vector.
extern uint8_t vector_toggle;

// True while period_hook holds the game in its pause. host_tick then runs at each
// look at the resume control, about once a millisecond, rather than at a tick.
extern bool game_paused;

// How long the pause rests between two looks at the resume control.
inline constexpr std::chrono::milliseconds pause_poll_interval{1};
