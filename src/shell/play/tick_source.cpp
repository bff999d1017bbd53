#include "shell/play/tick_source.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "shell/play/tick_schedule.h"

namespace {

// steady_clock is CLOCK_MONOTONIC here, and the condition variable's wait_until
// on it sleeps until an absolute time on that clock.
using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> raised{0};
std::mutex stop_lock;
std::condition_variable stop_asked;
bool stopping = false;  // guarded by stop_lock
std::thread ticker;

Nanoseconds now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

Clock::time_point at(Nanoseconds t) { return Clock::time_point(std::chrono::nanoseconds(t)); }

void give_ticks() {
    std::unique_lock lock(stop_lock);
    TickSchedule schedule = start_tick_schedule(now_ns(), board_ticks_per_second);
    for (;;) {
        if (stop_asked.wait_until(lock, at(next_tick_time(schedule)), [] { return stopping; })) return;
        if (take_due_tick(schedule, now_ns())) {
            raised.fetch_add(1, std::memory_order_release);
            timer_tick();
        }
    }
}

}  // namespace

void start_tick_source() {
    if (ticker.joinable()) return;
    {
        const std::lock_guard hold(stop_lock);
        stopping = false;
    }
    ticker = std::thread(give_ticks);
}

uint32_t ticks_raised() { return raised.load(std::memory_order_acquire); }

void stop_tick_source() {
    if (!ticker.joinable()) return;
    {
        const std::lock_guard hold(stop_lock);
        stopping = true;
    }
    stop_asked.notify_one();
    ticker.join();
}
