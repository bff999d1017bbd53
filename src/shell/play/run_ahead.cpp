#include "shell/play/run_ahead.h"

#include "board/hidden_frames.h"
#include "board/high_score_watch.h"
#include "shell/screen/presenter.h"

namespace {

int frames_ahead = 0;

}  // namespace

void set_run_ahead(int frames) { frames_ahead = frames; }

// Between two frame ends the real picture is a frame or more behind the one
// shown, so it is not handed over. Until the game has set up its high score
// (the first frames of a run) there is no run-ahead: the watch writes into the
// real state.
bool present_ahead(bool frame_ends) {
    if (frames_ahead == 0 || high_score_watch_armed()) return false;
    return !frame_ends || start_hidden_frames(frames_ahead, hand_over_picture);
}

void finish_run_ahead() { end_hidden_frames(); }
