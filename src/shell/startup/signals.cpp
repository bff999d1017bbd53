// The four signals stay blocked in every thread and one thread of ours reads them
// from a signalfd: no handler runs inside an interrupted thread, so what a signal
// does is ordinary code (the stop request takes the run loop's wake-up, which no
// signal handler may call). The thread is joined at exit, so that the process
// ends with no thread of ours left.
#include "shell/startup/signals.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "shell/startup/console.h"

namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by take_signals before any other thread starts, read-only afterwards.
sigset_t waited{};
struct sigaction at_start[std::size(stop_signals)]{};
int signals_fd = -1;  // a signalfd of `waited`, which the thread reads
int wake_fd = -1;     // an eventfd, written at the first signal
int quit_fd = -1;     // an eventfd, written at exit to end the thread
std::thread taker;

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
// end and wakes a key wait, any later one ends the process at once.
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

void take_signals_as_they_come() {
    for (;;) {
        pollfd waits[] = {{signals_fd, POLLIN, 0}, {quit_fd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;  // EINTR
        if (waits[1].revents != 0) return;
        signalfd_siginfo info{};
        if (read(signals_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            note_signal(static_cast<int>(info.ssi_signo));
    }
}

// At exit, after the library's shutdown, whose exit handler is registered later and
// so runs first; until the thread ends, a second signal still ends the process at
// once.
void end_the_thread() {
    const uint64_t one = 1;
    (void)!write(quit_fd, &one, sizeof one);
    taker.join();
}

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
    quit_fd = eventfd(0, EFD_CLOEXEC);
    if (signals_fd < 0 || wake_fd < 0 || quit_fd < 0) return;  // taken between the steps alone
    taker = std::thread(take_signals_as_they_come);
    std::atexit(end_the_thread);
}

void take_signals_back() {
    // The library's handlers would run only in a thread that has the signals
    // unblocked, and none has; putting back what was there keeps an ignored one
    // ignored.
    for (size_t k = 0; k < std::size(stop_signals); ++k) sigaction(stop_signals[k], &at_start[k], nullptr);
}

int stop_wake_fd() { return wake_fd; }

void end_if_signalled() {
    const int n = take_stop_signal();
    if (n == 0) return;
    say_stopped_by_signal(n);
    std::exit(128 + n);
}

int take_stop_signal() {
    if (const int n = first_signal.load()) return n;
    const timespec now{};
    const int n = sigtimedwait(&waited, nullptr, &now);
    if (n > 0) note_signal(n);
    return first_signal.load();
}

void end_at_once_for_signal(int signal_number) {
    say_stopped_by_signal(signal_number);
    put_terminal_back();
    _exit(128 + signal_number);
}
