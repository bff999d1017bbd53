// Interrupt pacing, the host's looks and the pause.
//
// timer_tick (board_hooks.h) runs board_ticks_per_second times a second on the
// host's tick source thread and only raises interrupt_pending. The run loop then
// calls period_hook, which hands out the two restart vectors by turns (RST 08h,
// RST 10h: the mid-screen and end-of-screen interrupts of the real board) and holds
// the game while the pause control (F1) has paused it, until the resume control
// (F2), quit (Esc) or a stop request (request_stop, board_hooks.h), the last two
// ending the run. A look of the host (request_host_look, from any thread: a key
// that came) raises interrupt_pending too, so that period_hook runs at once even
// when the run loop sleeps between ticks; host_tick tells it the call is no tick,
// and it hands out no interrupt then.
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

// True while period_hook holds the game in its pause. host_tick then runs at each
// look at the resume control, about once a millisecond, rather than at a tick.
extern bool game_paused;

// How long the pause rests between two looks at the resume control.
inline constexpr std::chrono::milliseconds pause_poll_interval{1};

// Asks for a look of the host: interrupt_pending raised and notified, and the request
// kept for take_host_look_request. Any thread.
void request_host_look();
// True once for each run of requests since the last take. The emulation thread.
bool take_host_look_request();
