// The tick source's deadlines, as plain arithmetic on a clock the caller reads.
//
// Deadline n lies at origin + n / per_second seconds, in whole nanoseconds rounded
// down, so the ticks keep the exact rate however long the run. A tick is given at
// the first wake-up on or after its deadline, and never sooner than half a period
// after the tick before it, so two ticks never come at once. A late wake-up gives
// one tick and leaves at most one more owed (given half a period later); a
// deadline further behind is dropped. After a gap of more than a frame (two
// periods: the machine stalled, the process stopped and continued) the schedule
// starts again from the wake-up: one tick then, the next a period later.
//
// Plain functions on a plain record: the tick source (tick_source.h) drives them
// from the monotonic clock on the host's events' thread; the tests drive them from a
// clock of their own.
#pragma once

#include <cstdint>

using Nanoseconds = int64_t;
inline constexpr Nanoseconds nanoseconds_per_second = 1'000'000'000;

struct TickSchedule {
    int per_second = 1;
    Nanoseconds origin = 0;     // where deadline 0 lies
    int64_t next = 1;           // the number of the deadline due next
    Nanoseconds last_tick = 0;  // when the last tick was given
};

// A schedule whose first deadline lies one period after `now`.
TickSchedule start_tick_schedule(Nanoseconds now, int per_second);
Nanoseconds tick_deadline(const TickSchedule& s, int64_t n);
// The earliest time the next tick may be given: the time to sleep until.
Nanoseconds next_tick_time(const TickSchedule& s);
// At a wake-up at `now`: true when a tick is to be given now, which is counted.
bool take_due_tick(TickSchedule& s, Nanoseconds now);
