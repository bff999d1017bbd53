// Run-ahead (--run-ahead N): at each frame's end the board runs N frames on with
// the controls held now, that picture goes to the screen and the board is put back
// (hidden_frames.h), so a game that reads its controls in one frame and draws the
// result in a later one shows it up to N frames sooner. Everything the host does at
// a tick runs before, on the board's real state; nothing of the host runs in the
// hidden frames, which are neither heard nor recorded; paused, rewinding or
// fast-forwarding, the real picture is shown. The play phase calls it on the
// emulation thread: set_run_ahead before the run, the rest from its host_work and
// finish_run_ahead after cpu_run.
#pragma once

#include "board/hidden_frames.h"

// The frames ahead, 0 (off), 1 or 2, for the run to come.
void set_run_ahead(int frames);
// Whether the picture shown is the run-ahead's: run-ahead on, and the high-score
// watch (high_score_watch.h) done with the game's set-up, whose write must go into
// the real state. The host then hands over no picture of its own.
bool picture_runs_ahead();
// The hidden frames started, at a frame's end, as the last of the host's work
// there; `show` runs at their end with their picture (the host hands it over).
void run_ahead(show_hidden_frame_fn show);
// After the run: the board's real state, should the run have ended in hidden
// frames.
void finish_run_ahead();
