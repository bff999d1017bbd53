// The program's last words for a lost display (display_loss.h): the game asked to
// stop, what it still had to write written, then the end, with nothing more asked
// of the library.
//
// What it offers
//   end_after_losing_display   the run asked to end; once the play phase has
//                      written what the run's end writes (the kept high score) and
//                      the saves and screenshots queued, or after a few seconds at
//                      most, "Failure: lost the display" on its own line and exit
//                      status 1; or, when a stop signal has come meanwhile
//                      (signals.h), that signal's line and 128 + N, as the run it
//                      asked to end would have ended. Never returns.
//   note_run_started   the play phase's run has begun (so its end is waited for)
//   note_run_written   the run has ended and what it wrote is on disk
//
// Who calls it, on which thread
//   end_after_losing_display: the handler of X's fatal IO errors (display_loss.h),
//   on whichever thread met the loss (the library's background thread, our key
//   connection's thread, the presenter, the main thread on its way out). The notes:
//   the play phase, on the main thread.
#pragma once

[[noreturn]] void end_after_losing_display();
void note_run_started();
void note_run_written();
