// The board's tick: a timerfd on the monotonic clock, one source of the host's
// events (host_events.h).
//
// What it offers
//   start_tick_source  sets the timer to the absolute deadlines of tick_schedule.h
//                      (TFD_TIMER_ABSTIME) and adds it to the host's events, whose
//                      thread calls timer_tick (board_hooks.h) at each,
//                      board_ticks_per_second times a second (interrupt_pacing.h):
//                      each a period after the last, never two at once, at most
//                      one owed after a late wake-up, the schedule started again
//                      after a gap of more than a frame. The game's pace comes from
//                      here alone. Without a timer the run is asked to end with a
//                      failure (report_host_events_failure).
//   ticks_raised       how many ticks have been given since the program started,
//                      counted before each timer_tick (the tests wait on it).
//   stop_tick_source   takes the timer out of the host's events and closes it; no
//                      tick comes after it returns.
//
// Who calls it, on which thread
//   The play phase starts and stops it on the emulation thread; ticks_raised from
//   any thread.
#pragma once

#include <cstdint>

void start_tick_source();
uint32_t ticks_raised();
void stop_tick_source();
