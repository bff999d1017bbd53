#include "shell/play/tick_source.h"

#include <atomic>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "shell/events/host_events.h"
#include "shell/play/tick_schedule.h"

namespace {

constexpr const char* timer_failure = "starting the timer failed";

std::atomic<uint32_t> raised{0};
// A timerfd on the monotonic clock, set to the schedule's next deadline, while the
// ticks are given. The emulation thread makes and closes it; the schedule is the
// host's events' thread's once the source is added.
int timer_fd = -1;
TickSchedule schedule;

Nanoseconds now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanoseconds{t.tv_sec} * nanoseconds_per_second + t.tv_nsec;
}

void set_timer_to_next_tick() {
    const Nanoseconds at = next_tick_time(schedule);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(at / nanoseconds_per_second);
    when.it_value.tv_nsec = static_cast<long>(at % nanoseconds_per_second);
    timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

// The source's function: the deadline has come.
void give_due_tick(short) {
    uint64_t expirations;
    (void)!read(timer_fd, &expirations, sizeof expirations);
    if (take_due_tick(schedule, now_ns())) {
        raised.fetch_add(1, std::memory_order_release);
        timer_tick();
    }
    set_timer_to_next_tick();
}

}  // namespace

void start_tick_source() {
    if (timer_fd >= 0) return;
    timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer_fd < 0) {
        report_host_events_failure(timer_failure);
        return;
    }
    schedule = start_tick_schedule(now_ns(), board_ticks_per_second);
    set_timer_to_next_tick();
    add_host_event_source({timer_fd, give_due_tick, nullptr});
}

uint32_t ticks_raised() { return raised.load(std::memory_order_acquire); }

void stop_tick_source() {
    if (timer_fd < 0) return;
    remove_host_event_source(timer_fd);
    close(timer_fd);
    timer_fd = -1;
}
