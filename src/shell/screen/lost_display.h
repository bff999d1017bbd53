// A lost display: the X server gone under any X connection of the program (the
// library's or our key connection), and the end that follows. The first thread
// that meets it, in an Xlib call or by a poll of its own, sets display_lost and,
// asking nothing more of the library or X, asks the run to stop (request_stop),
// gives the writes pending one grace of at most lost_display_grace in all, then
// ends with "Failure: lost the display" and status 1, or with a stop signal's line
// and 128 + N when one came meanwhile (a second one ends the process at once).
// Every other thread that meets the loss stops where it is.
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
