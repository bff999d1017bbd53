// The board's tick from the library's timer.
//
// What it offers
//   set_tick_rate  installs timer_tick (board_hooks.h) to run `per_second` times a
//                  second, or, once it runs, changes its rate at once; the play phase
//                  asks for board_ticks_per_second (interrupt_pacing.h) and keeps it,
//                  fast-forwarding too (it then runs four ticks of the board a tick).
//   stop_ticks     removes the tick.
//   tick_timer_period  the period set_tick_rate asks of the library for a rate, in
//                  the library's units (TIMERS_PER_SECOND a second).
//
// Who calls it, on which thread
//   The play phase, on the emulation thread, after the library's timer is installed.
//   timer_tick itself runs on the library's timer thread.
#pragma once

// False when the library refuses the timer.
bool set_tick_rate(int per_second);
void stop_ticks();
long tick_timer_period(int per_second);
