// The board's tick: a timerfd on the monotonic clock, one source of the host's
// events (host_events.h), whose thread calls timer_tick (board_hooks.h)
// board_ticks_per_second times a second at the absolute deadlines of
// tick_schedule.h. The game's pace comes from here alone.
//
// Who calls it, on which thread
//   The play phase starts and stops it on the emulation thread; ticks_raised from
//   any thread.
#pragma once

#include <cstdint>

// The timer set (TFD_TIMER_ABSTIME) and added to the host's events; without a timer
// the run is asked to end with a failure (report_host_events_failure).
void start_tick_source();
// Ticks given since the program started, counted before each timer_tick.
uint32_t ticks_raised();
// The timer taken out and closed: no tick comes after it returns.
void stop_tick_source();
