/*
 * One stored count, zero until set, both switches the hidden frames on and says how many
 * start_hidden_frames is asked for.
 */
#include "shell/play/run_ahead.h"

#include "board/high_score_watch.h"

namespace {

int frames_ahead = 0;

}  // namespace

void set_run_ahead(int frames) { frames_ahead = frames; }

bool picture_runs_ahead() { return frames_ahead > 0 && !high_score_watch_armed(); }

void run_ahead(show_hidden_frame_fn show) { (void)start_hidden_frames(frames_ahead, show); }

void finish_run_ahead() { end_hidden_frames(); }
