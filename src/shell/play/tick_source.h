// The board's tick: a thread of our own on the monotonic clock.
//
// What it offers
//   start_tick_source  starts the thread, which calls timer_tick (board_hooks.h)
//                      board_ticks_per_second times a second (interrupt_pacing.h),
//                      at the absolute deadlines of tick_schedule.h: each a period
//                      after the last, never two at once, at most one owed after a
//                      late wake-up, the schedule started again after a gap of
//                      more than a frame. The game's pace comes from here alone.
//   ticks_raised       how many ticks the thread has given since the program
//                      started, counted before each timer_tick: period_hook's host
//                      work tells a tick from a look of the host by it.
//   stop_tick_source   ends the thread and joins it, within the wait under way.
//
// Who calls it, on which thread
//   The play phase starts and stops it on the emulation thread and reads
//   ticks_raised there, in host_tick. The count is read with acquire order after
//   interrupt_pending was seen set, so a tick's count is seen with its flag.
#pragma once

#include <cstdint>

void start_tick_source();
uint32_t ticks_raised();
void stop_tick_source();
