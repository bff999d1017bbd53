// The four signals go to one thread of ours, through sigwaitinfo: no handler runs
// inside an interrupted thread, so what a signal does is ordinary code (the stop
// request takes the run loop's wake-up, which no signal handler may call).
#include "shell/startup/signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "shell/startup/console.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by take_signals before the thread starts, read-only afterwards.
sigset_t waited{};
struct sigaction at_start[std::size(stop_signals)]{};
int wake_fd = -1;

std::atomic<int> first_signal{0};
std::atomic<bool> line_said{false};

bool is_ignored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

// After the farewell or a step's "OK", whose line is left open, as the console's
// notes are.
void say_stopped_by_signal(int n) {
    if (line_said.exchange(true)) return;
    print_step_notes({"the game was stopped by signal " + std::to_string(n)});
}

// A signal taken, by the thread or by take_stop_signal: the first asks the run to
// end, any later one ends the process now.
void note_signal(int n) {
    int none = 0;
    if (!first_signal.compare_exchange_strong(none, n)) {
        put_terminal_back();
        _exit(128 + n);
    }
    request_stop();
    const uint64_t one = 1;
    if (wake_fd >= 0) (void)!write(wake_fd, &one, sizeof one);
}

void wait_for_signals() {
    for (;;) {
        const int n = sigwaitinfo(&waited, nullptr);
        if (n > 0) note_signal(n);
    }
}

}  // namespace

void take_signals() {
    sigemptyset(&waited);
    for (size_t k = 0; k < std::size(stop_signals); ++k) {
        if (sigaction(stop_signals[k], nullptr, &at_start[k]) == 0 && !is_ignored(at_start[k]))
            sigaddset(&waited, stop_signals[k]);
    }
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    // Never joined: it waits until the process ends.
    std::thread(wait_for_signals).detach();
}

void take_signals_back() {
    // The library's handlers would run only in a thread that has the signals
    // unblocked, and none has; putting back what was there keeps an ignored one
    // ignored.
    for (size_t k = 0; k < std::size(stop_signals); ++k) sigaction(stop_signals[k], &at_start[k], nullptr);
}

int stop_signal() { return first_signal.load(); }

int stop_wake_fd() { return wake_fd; }

void end_if_signalled() {
    const int n = stop_signal();
    if (n == 0) return;
    say_stopped_by_signal(n);
    std::exit(128 + n);
}

int take_stop_signal() {
    if (const int n = stop_signal()) return n;
    const timespec now{};
    const int n = sigtimedwait(&waited, nullptr, &now);
    if (n > 0) note_signal(n);
    return stop_signal();
}

void end_at_once_for_signal(int signal_number) {
    say_stopped_by_signal(signal_number);
    put_terminal_back();
    _exit(128 + signal_number);
}
