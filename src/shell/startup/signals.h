// The signals that end the game: SIGINT (Ctrl-C), SIGTERM, SIGHUP and SIGQUIT,
// taken by the program itself rather than by the library's handlers, which shut the
// library down inside the signal while its own threads still run in it. At the
// first signal N the run is asked to end (request_stop) and a key wait and a console
// write are woken; the run ends as Esc ends it, start-up before its next step. A
// second signal ends the process at once, _exit(128 + N). A signal the program was
// started with ignored (nohup, a shell's background job) stays ignored.
//
// Who calls it, on which thread
//   main calls take_signals first of all, before any other thread exists, so that
//   every thread starts with the four blocked; the rest on the main thread, and the
//   lost display's ending from whichever thread met the loss.
#pragma once

// Blocks the four in every thread and makes their signalfd a source of the host's
// events (host_events.h), which takes them as they come once its thread runs.
void take_signals();
// After allegro_init: the four set back as they were before the library put its
// handlers on them.
void take_signals_back();
// Readable once a signal has come; -1 before take_signals.
int stop_wake_fd();
// The signalfd, readable while a signal waits to be taken; -1 before take_signals.
int stop_signals_fd();
// Takes every signal waiting in the signalfd: the first asks the run to end, a
// later one ends the process. Any thread.
void take_stop_signals();
// After a stop signal: "the game was stopped by signal N" on standard error, then
// exit(128 + N), which shuts the library down through its exit-time handler. After
// the host's events failed (host_events.h): their failure line on a line of its
// own, exit(1). Otherwise nothing.
void end_if_stopped();
// The signal that asked the run to end, or one sent but not yet taken, taken now;
// 0 for none.
int take_stop_signal();
// The line (if not yet said, within the console's end wait, console_streams.h),
// then _exit(128 + N).
[[noreturn]] void end_at_once_for_signal(int signal_number);
