/*
 * Turns a broken X connection into an orderly end of the process. The thread that sets the flag
 * first asks the run to stop, waits a limited time for its writes and then ends the process;
 * others arriving here sleep. The run reports through two flags, and an eventfd wakes the waiting
 * thread.
 */
#include "shell/screen/lost_display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "shell/startup/fatal.h"
#include "shell/startup/signals.h"

namespace {

std::atomic<bool> lost{false};
std::atomic<bool> run_started{false};
std::atomic<bool> run_written{false};
int run_written_fd = -1;  // an eventfd, written at note_run_written; made by watch_for_lost_display

[[noreturn]] void wait_for_the_end() {
    for (;;) pause();
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
}

// Until the run's end has written what it writes, or the grace is over, taking the
// stop signals meanwhile.
void wait_for_the_runs_writes() {
    // With no run started, no note of finished writes would come and the whole grace would be
    // spent.
    if (!run_started.load()) return;
    const int64_t deadline = now_ms() + lost_display_grace.count();
    while (!run_written.load()) {
        // Worked out anew each round from the fixed deadline, so wake-ups by signals do not
        // lengthen the grace.
        const int64_t left = deadline - now_ms();
        if (left <= 0) return;
        pollfd waits[] = {{stop_signals_fd(), POLLIN, 0}, {run_written_fd, POLLIN, 0}};
        // Without the eventfd, the flag is looked at every few milliseconds.
        const int timeout = static_cast<int>(run_written_fd >= 0 ? left : std::min<int64_t>(left, 5));
        if (poll(waits, run_written_fd >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) return;
        if (waits[0].revents != 0) take_stop_signals();
    }
}

[[noreturn]] void end_after_losing_display() {
    request_stop();
    wait_for_the_runs_writes();
    // A stop signal taken by now decides the ending, ahead of the lost-display message.
    if (const int n = take_stop_signal()) end_at_once_for_signal(n);
    fatal_at_once("lost the display");
}

int on_lost_connection(Display*) { meet_lost_display(); }

}  // namespace

void meet_lost_display() {
    if (lost.exchange(true)) wait_for_the_end();
    end_after_losing_display();
}

void watch_for_lost_display() {
    if (run_written_fd < 0) run_written_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    XSetIOErrorHandler(on_lost_connection);
}

bool display_lost() { return lost.load(); }

void stop_here_if_display_lost() {
    if (display_lost()) wait_for_the_end();
}

void note_run_started() { run_started.store(true); }

void note_run_written() {
    // The flag goes first: a thread woken by the eventfd tests it next, and must find it set.
    run_written.store(true);
    const uint64_t one = 1;
    if (run_written_fd >= 0) (void)!write(run_written_fd, &one, sizeof one);
}
