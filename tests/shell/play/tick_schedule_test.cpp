// The tick source's deadlines, driven by a clock of the test's own: each wake-up
// comes at the time the schedule asks for, or as late as the case says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "shell/play/tick_schedule.h"

namespace {

constexpr int rate = 120;
constexpr Nanoseconds period = nanoseconds_per_second / rate;  // 8,333,333 ns
constexpr Nanoseconds frame = 2 * period;
constexpr Nanoseconds start = 7 * nanoseconds_per_second + 123;

// A schedule woken `late(k)` nanoseconds after the k-th time it asks for; the
// times of the ticks it gives.
template <typename Late>
std::vector<Nanoseconds> run(TickSchedule& s, int wake_ups, Late late) {
    std::vector<Nanoseconds> ticks;
    for (int k = 0; k < wake_ups; ++k) {
        const Nanoseconds now = next_tick_time(s) + late(k);
        if (take_due_tick(s, now)) ticks.push_back(now);
    }
    return ticks;
}

Nanoseconds grid(int64_t n) { return start + n * nanoseconds_per_second / rate; }

TEST(TickSchedule, WokenOnTimeItTicksAtTheExactRate) {
    TickSchedule s = start_tick_schedule(start, rate);
    const std::vector<Nanoseconds> ticks = run(s, rate * 60, [](int) { return 0; });
    ASSERT_EQ(ticks.size(), size_t{rate} * 60);
    EXPECT_EQ(ticks.front(), start + period);
    EXPECT_EQ(ticks.back(), start + 60 * nanoseconds_per_second) << "a minute of ticks ends exactly on the minute";
    for (size_t k = 1; k < ticks.size(); ++k) {
        ASSERT_GE(ticks[k] - ticks[k - 1], period) << k;
        ASSERT_LE(ticks[k] - ticks[k - 1], period + 1) << k;
    }
}

TEST(TickSchedule, AnEarlyWakeUpGivesNothing) {
    TickSchedule s = start_tick_schedule(start, rate);
    EXPECT_FALSE(take_due_tick(s, start));
    EXPECT_FALSE(take_due_tick(s, start + period - 1));
    EXPECT_EQ(next_tick_time(s), start + period);
    EXPECT_TRUE(take_due_tick(s, start + period));
    EXPECT_FALSE(take_due_tick(s, start + period)) << "never two at once";
    EXPECT_EQ(next_tick_time(s), grid(2));
}

// One wake-up, the 10th, comes `late` after its deadline; the others on time. The
// tick is given then; a deadline passed meanwhile is owed and given half a period
// later, the ticks after it half a period apart until they meet the grid again.
// After a gap of more than a frame the schedule starts again: the next tick a
// whole period after the wake-up.
struct LateCase {
    const char* what;
    Nanoseconds late;
    bool restarted;  // a new grid from the wake-up
};

TEST(TickSchedule, ALateWakeUpOwesOneAtMostAndAGapStartsAgain) {
    const LateCase cases[] = {
        {"a little late", period / 4, false},
        {"most of a period late", period - 1, false},
        {"one deadline missed", period + period / 4, false},
        {"nearly a frame late", frame - 1000, false},
        {"a frame late", frame, false},
        {"more than a frame late", frame + 1, true},
        {"stopped and continued five seconds later", 5 * nanoseconds_per_second, true},
    };
    for (const LateCase& c : cases) {
        SCOPED_TRACE(c.what);
        TickSchedule s = start_tick_schedule(start, rate);
        const std::vector<Nanoseconds> before = run(s, 9, [](int) { return 0; });
        ASSERT_EQ(before.back(), grid(9));
        const Nanoseconds woke = grid(10) + c.late;
        ASSERT_TRUE(take_due_tick(s, woke));
        const std::vector<Nanoseconds> after = run(s, 240, [](int) { return 0; });
        ASSERT_EQ(after.size(), 240u);
        if (c.restarted) {
            for (size_t k = 0; k < after.size(); ++k)
                ASSERT_EQ(after[k], woke + static_cast<int64_t>(k + 1) * nanoseconds_per_second / rate) << k;
            continue;
        }
        // Tick 10 at the wake-up; then deadlines 11, 12, ..., none dropped, each
        // half a period after the one before, or on its deadline once that is later.
        int64_t n = 10;
        Nanoseconds previous = woke;
        for (size_t k = 0; k < after.size(); ++k) {
            ++n;
            ASSERT_EQ(after[k], std::max(grid(n), previous + period / 2)) << "tick " << k << " after the late one";
            previous = after[k];
        }
        EXPECT_EQ(after.back(), grid(n)) << "back on the grid";
    }
}

// Wake-ups late by anything up to two frames, at random: never two ticks within
// half a period, never more ticks than deadlines have passed (one owed at most), and
// over a long run the rate holds but for the deadlines dropped.
TEST(TickSchedule, RandomLatenessNeverBurstsNorRunsAhead) {
    std::mt19937 rng(20270101);
    std::uniform_int_distribution<Nanoseconds> late(0, 2 * frame);
    TickSchedule s = start_tick_schedule(start, rate);
    Nanoseconds last = start;
    int64_t given = 0;
    Nanoseconds origin = start;  // where the grid the ticks are counted on began
    int64_t counted_from = 0;
    for (int k = 0; k < 100000; ++k) {
        const Nanoseconds due = tick_deadline(s, s.next);
        const Nanoseconds now = next_tick_time(s) + (k % 7 == 0 ? late(rng) : 0);
        const bool restarts = now - due > frame;
        ASSERT_TRUE(take_due_tick(s, now));
        ++given;
        if (restarts) {
            origin = now;
            counted_from = given;
        }
        ASSERT_GE(now - last, k == 0 ? period : period / 2) << k;
        last = now;
        const int64_t passed = (now - origin) * rate / nanoseconds_per_second;
        ASSERT_LE(given - counted_from, passed + 1) << "ahead of the deadlines at " << k;
    }
}

}  // namespace
