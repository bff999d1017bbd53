// A lost display: the connection to the X server broken (the server killed, or
// gone) under any X connection of the program, the library's or our key
// connection, and the program's end that follows.
//
// What it offers
//   The program's own handler of X's fatal IO errors and the flag it sets. The first
//   thread that meets the broken connection, inside an Xlib call or by a poll of its
//   own, sets display_lost and ends the program from there, asking nothing more of
//   the library or X: the run asked to stop (request_stop, board_hooks.h); one grace
//   of at most lost_display_grace, however many writes are pending, for the run's end
//   to write what it writes (the kept high score, the saves and screenshots queued);
//   then "Failure: lost the display" on its own line and exit status 1, or, when a
//   stop signal came meanwhile (signals.h), that signal's line and 128 + N, as the run
//   it asked to end would have ended. The stop signals are taken during the grace: a
//   second one ends the process at once. Every other thread that meets the loss, or
//   waits for Xlib's lock of the connection, which the first one keeps, stops there.
//
// Who calls it, on which thread
//   main, before the library opens its display; the play phase notes its run's start
//   and end on the main thread; the rest from any thread.
#pragma once

#include <chrono>

// The run's end and a save take some milliseconds; one that is not done by then
// waits on a disk that may never answer, and is left as it is: the file it was to
// replace stays whole, and its temporary file goes at the next sweep of the
// directory (temp_files.h).
inline constexpr std::chrono::milliseconds lost_display_grace{5000};

// Installs the handler (XSetIOErrorHandler, one for the whole process, and so for
// every connection). Xlib's own handler would call exit(), whose exit-time shutdown
// of the library meets the dead connection and the library's own lock, and
// std::terminate on running threads.
void watch_for_lost_display();
// Whether the display has been lost. A thread that uses the display looks before
// each use and stops instead.
bool display_lost();
// For a thread about to use the display on its way out (the main thread's
// shutdown): when lost, it waits for the end, calling nothing more.
void stop_here_if_display_lost();
// For a thread that finds a connection closed by the server without an Xlib call
// (a poll of its socket): what the handler does, from there.
[[noreturn]] void meet_lost_display();
// The play phase's run has begun, so its end is waited for.
void note_run_started();
// The run has ended and what it wrote is on disk (the file writer stopped).
void note_run_written();
