// A lost display: the connection to the X server broken (the server killed, or
// gone) under any X connection of the program, the library's or one of its own.
//
// What it offers
//   watch_for_display_loss  installs the program's handler of X's fatal IO errors
//                       (XSetIOErrorHandler, one for the whole process, and so for
//                       every connection) with the program's last words for it.
//                       Xlib's own handler would call exit(), whose exit-time
//                       shutdown of the library meets the dead connection and the
//                       library's own lock, and std::terminate on running threads.
//   display_lost        whether the display has been lost. A thread that uses the
//                       display looks before each use and stops instead.
//   stop_here_if_display_lost   for a thread about to use the display on its way
//                       out (the main thread's shutdown): when lost, it waits for
//                       the end that the last words bring, calling nothing more.
//   meet_lost_display   for a thread that finds a connection closed by the server
//                       without an Xlib call (a poll of its socket): what the
//                       handler does, from there.
//
// What happens: the first thread that meets the broken connection, inside an Xlib
// call or by a poll of its own, sets display_lost and runs the last words there; they must end the process
// (_exit) without calling the library or X again. Any other thread that meets it
// is held in the handler until then, as is every thread that waits for Xlib's
// lock of the connection, which the first one keeps: so every thread that uses the
// display stops where it is, whoever started it.
//
// Who calls it, on which thread
//   main, before the library opens its display; display_lost,
//   stop_here_if_display_lost and meet_lost_display from any thread.
#pragma once

using LastWords = void (*)();

void watch_for_display_loss(LastWords last_words);
bool display_lost();
void stop_here_if_display_lost();
[[noreturn]] void meet_lost_display();
