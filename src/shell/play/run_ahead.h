// Run-ahead (--run-ahead N): at each frame's end the board runs N frames on with
// the controls held now, that picture goes to the screen and the board is put
// back (hidden_frames.h), so a game that reads its controls in one frame and draws
// the result in a later one shows it up to N frames sooner.
//
// What it offers
//   set_run_ahead       the frames ahead, 0 (off), 1 or 2, for the run to come
//   present_ahead       at a tick of play: whether the picture is the run-ahead's
//                       to hand over; at a frame's end it starts the hidden frames,
//                       whose last hands the picture over. Not while the high-score
//                       watch waits for the game's set-up (high_score_watch.h)
//   finish_run_ahead    after the run: the board's real state, should the run have
//                       ended in hidden frames
//
// What it leaves alone
//   Everything the host does at a tick runs before present_ahead, on the board's
//   real state; nothing of the host runs in the hidden frames, which are neither
//   heard nor recorded. The play phase asks it only while the game runs at its own
//   pace: paused, rewinding or fast-forwarding, the real picture is handed over at
//   every tick as without it.
//
// Who calls it, on which thread
//   The play phase, on the emulation thread: set_run_ahead before the run,
//   present_ahead from its host_tick, finish_run_ahead after cpu_run.
#pragma once

void set_run_ahead(int frames);
bool present_ahead(bool frame_ends);
void finish_run_ahead();
