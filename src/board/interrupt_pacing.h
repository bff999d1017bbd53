// Interrupt pacing and pause.
//
// timer_tick (board_hooks.h) runs every 8 ms on the library's timer thread and only
// raises interrupt_pending. The run loop then calls period_hook, which hands out the
// two restart vectors by turns (RST 08h, RST 10h: the mid-screen and end-of-screen
// interrupts of the real board) and holds the game while the pause control (F1) has
// paused it, until the resume control (F2).
#pragma once

#include <chrono>
#include <cstdint>

// Counts the calls of period_hook, wrapping at 256; its low bit picks the vector.
extern uint8_t vector_toggle;

// How long the pause rests between two looks at the resume control.
inline constexpr std::chrono::milliseconds pause_poll_interval{1};
