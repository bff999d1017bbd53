/*
 * Answers each wake-up with one tick or none, moving the record on only when it gives one.
 */
#include "shell/play/tick_schedule.h"

#include <algorithm>

namespace {

Nanoseconds period(const TickSchedule& s) { return nanoseconds_per_second / s.per_second; }

}  // namespace

TickSchedule start_tick_schedule(Nanoseconds now, int per_second) {
    TickSchedule s;
    s.per_second = per_second;
    s.origin = now;
    s.next = 1;
    // Dated back a period, so the half-period floor cannot delay the first deadline.
    s.last_tick = now - period(s);
    return s;
}

Nanoseconds tick_deadline(const TickSchedule& s, int64_t n) {
    return s.origin + n * nanoseconds_per_second / s.per_second;
}

Nanoseconds next_tick_time(const TickSchedule& s) {
    return std::max(tick_deadline(s, s.next), s.last_tick + period(s) / 2);
}

bool take_due_tick(TickSchedule& s, Nanoseconds now) {
    if (now < next_tick_time(s)) return false;  // woken early
    if (now - tick_deadline(s, s.next) > 2 * period(s)) {
        s = start_tick_schedule(now, s.per_second);
        s.last_tick = now;
        return true;
    }
    s.last_tick = now;
    // At 100 a second, a wake-up 20 ms past deadline 1 skips 2 and leaves 3 owed, given 5 ms
    // later.
    ++s.next;
    while (tick_deadline(s, s.next + 1) <= now) ++s.next;  // one owed at most
    return true;
}
