// The four signals stay blocked in every thread and are read from a signalfd, one
// source of the host's events (host_events.h): no handler runs inside an
// interrupted thread, so what a signal does is ordinary code (the stop request
// takes the run loop's wake-up, which no signal handler may call).
#include "shell/startup/signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "shell/events/host_events.h"
#include "shell/startup/console.h"
#include "shell/startup/console_streams.h"
#include "shell/startup/fatal.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by take_signals before any other thread starts, read-only afterwards.
sigset_t waited{};
struct sigaction at_start[std::size(stop_signals)]{};
int signals_fd = -1;  // a signalfd of `waited`
int wake_fd = -1;     // an eventfd, written at the first signal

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

// A signal taken: the first asks the run to end and wakes a key wait and a
// console write, any later one ends the process at once.
void note_signal(int n) {
    int none = 0;
    if (!first_signal.compare_exchange_strong(none, n)) {
        put_terminal_back();
        _exit(128 + n);
    }
    request_stop();
    const uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
}

void take_ready_signals(short) { take_stop_signals(); }

}  // namespace

void take_signals() {
    sigemptyset(&waited);
    for (size_t k = 0; k < std::size(stop_signals); ++k) {
        if (sigaction(stop_signals[k], nullptr, &at_start[k]) == 0 && !is_ignored(at_start[k]))
            sigaddset(&waited, stop_signals[k]);
    }
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    signals_fd = signalfd(-1, &waited, SFD_CLOEXEC | SFD_NONBLOCK);
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without either, the signals are taken between the steps alone (take_stop_signal).
    if (signals_fd >= 0 && wake_fd >= 0) add_host_event_source({signals_fd, take_ready_signals, nullptr});
}

void take_signals_back() {
    // The library's handlers would run only in a thread that has the signals
    // unblocked, and none has; putting back what was there keeps an ignored one
    // ignored.
    for (size_t k = 0; k < std::size(stop_signals); ++k) sigaction(stop_signals[k], &at_start[k], nullptr);
}

int stop_wake_fd() { return wake_fd; }

int stop_signals_fd() { return signals_fd; }

void take_stop_signals() {
    signalfd_siginfo info{};
    while (read(signals_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        note_signal(static_cast<int>(info.ssi_signo));
}

void end_if_stopped() {
    if (const int n = take_stop_signal()) {
        say_stopped_by_signal(n);
        std::exit(128 + n);
    }
    if (const char* reason = host_events_failure()) fatal_on_own_line(reason);
}

int take_stop_signal() {
    if (const int n = first_signal.load()) return n;
    const timespec now{};
    const int n = sigtimedwait(&waited, nullptr, &now);
    if (n > 0) note_signal(n);
    return first_signal.load();
}

void end_at_once_for_signal(int signal_number) {
    end_console_waits();
    say_stopped_by_signal(signal_number);
    put_terminal_back();
    _exit(128 + signal_number);
}
