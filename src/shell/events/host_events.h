// The host's events: one thread of ours that waits in one poll for everything the
// host tells the running program, and calls the function of each source that is
// ready (HostEventSource: a descriptor, its function). The stop signals are one
// from main's start to its end (signals.h), the pads (a timerfd and each pad's
// device, gamepad_input.h) from the library's start; in play the board's ticks
// (tick_source.h) and our X connection's keys (x_key_events.h). An eventfd of its
// own carries its stop, work other threads hand it, and their wake-ups.
//
// Who calls it, on which thread
//   main starts it once the stop signals are blocked; it is ended at exit. Sources
//   come and go from any thread. Their functions run on this thread, one at a time,
//   and never block: a tick source late by a millisecond is a late picture.
#pragma once

struct HostEventSource {
    int fd = -1;                          // polled for input
    void (*take)(short revents) = nullptr;  // the descriptor is ready: POLLIN, POLLHUP or POLLERR
    void (*after_wake)() = nullptr;       // after each wake_host_events, or nullptr
};

// Starts the thread (once); it is ended and joined at exit. Sources added before it
// starts are polled from its first round.
void start_host_events();
// The source is polled from the thread's next round.
void add_host_event_source(HostEventSource source);
// The source with this descriptor is taken out. Returns once its functions will not be
// called again (at once, or when the call under way returns); the caller may then close
// the descriptor. On the thread itself (a source's function taking itself or another
// out) it returns at once.
void remove_host_event_source(int fd);
// Any thread: `work` runs on this thread between two of its rounds, and the call
// returns once it has (on this thread itself, at once). False, and nothing run, when
// the thread does not run its rounds (not started, ended, or its wait failed).
bool run_on_host_events(void (*work)());
// Any thread: the thread's next round calls each source's after_wake.
void wake_host_events();
// A source that cannot go on, or the thread's own wait that failed: the run asked to
// stop (request_stop, board_hooks.h) and `reason` kept (the first one given), for the
// program to end with its failure line. Any thread.
void report_host_events_failure(const char* reason);
// The reason kept, or nullptr while everything works.
const char* host_events_failure();
// Ends the thread and joins it (at exit; tests call it themselves).
void stop_host_events();

// The reason when the thread's own wait fails.
inline constexpr const char* host_events_wait_failure = "waiting for the keyboard and the timer failed";
