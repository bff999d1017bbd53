// A lost display: the connection to the X server broken (the server killed, or
// gone) under any X connection of the program, the library's or our key
// connection.
//
// What it offers
//   The program's own handler of X's fatal IO errors, the flag it sets, and two
//   ways for a thread of ours to meet the loss (each below). The first thread that
//   meets the broken connection, inside an Xlib call or by a poll of its own, sets
//   display_lost and runs the last words there; they end the process (_exit)
//   without calling the library or X again. Any other thread that meets it is held
//   in the handler until then, as is every thread that waits for Xlib's lock of the
//   connection, which the first one keeps: so every thread that uses the display
//   stops where it is, whoever started it.
//
// Who calls it, on which thread
//   main, before the library opens its display; display_lost,
//   stop_here_if_display_lost and meet_lost_display from any thread.
#pragma once

using LastWords = void (*)();

// Installs the handler (XSetIOErrorHandler, one for the whole process, and so for
// every connection) with the program's last words for it. Xlib's own handler would
// call exit(), whose exit-time shutdown of the library meets the dead connection
// and the library's own lock, and std::terminate on running threads.
void watch_for_display_loss(LastWords last_words);
// Whether the display has been lost. A thread that uses the display looks before
// each use and stops instead.
bool display_lost();
// For a thread about to use the display on its way out (the main thread's
// shutdown): when lost, it waits for the end that the last words bring, calling
// nothing more.
void stop_here_if_display_lost();
// For a thread that finds a connection closed by the server without an Xlib call
// (a poll of its socket): what the handler does, from there.
[[noreturn]] void meet_lost_display();
