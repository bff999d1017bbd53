// Interrupt pacing and the pause.
//
// timer_tick (board_hooks.h) runs board_ticks_per_second times a second on the
// host's tick source and only raises pending_tick. The run loop then calls
// period_hook, which runs the host's work and, for a tick, hands out the two
// restart vectors by turns (RST 08h, RST 10h: the mid-screen and end-of-screen
// interrupts of the real board). It holds the game while the pause control (F1) has
// paused it, until the resume control (F2), quit (Esc) or a stop request, the last
// two ending the run. The emulation thread alone calls all of it but timer_tick.
#pragma once

#include <chrono>
#include <cstdint>

// The real board interrupts twice in each frame of its 60 Hz monitor, so 60 of each
// vector a second; the games' timing is counted in these interrupts.
inline constexpr int board_ticks_per_second = 120;
// So a frame of the monitor spans two ticks.
inline constexpr uint32_t ticks_per_frame = 2;

// Counts the ticks period_hook has handed out, wrapping at 256; its low bit picks
// the vector.
extern uint8_t vector_toggle;
// Whether the tick period_hook hands out next ends a frame: its vector is the
// end-of-screen one. A state put back keeps its place in the frame.
bool tick_ends_frame();

// True while period_hook holds the game in its pause. The host's work then runs at
// each look at the resume control, about once a millisecond, rather than at a tick.
extern bool game_paused;

// How long the pause rests between two looks at the resume control.
inline constexpr std::chrono::milliseconds pause_poll_interval{1};
