// The program's last words for a lost display (display_loss.h): the game asked to
// stop, the saves and screenshots being written finished, then the end, with
// nothing more asked of the library.
//
//   end_after_losing_display   "Failure: lost the display" on its own line and exit
//                              status 1; or, when a stop signal has come meanwhile
//                              (signals.h), that signal's line and 128 + N, as the
//                              run it asked to end would have ended. Never returns.
//
// Who calls it, on which thread
//   The X connection's fatal error handler, on whichever thread met the loss (the
//   library's input thread, the presenter, the main thread on its way out).
#pragma once

[[noreturn]] void end_after_losing_display();
