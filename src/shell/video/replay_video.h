// A replay rendered to a video file, without a window: the board run from the
// journal as --verify runs it (replay_run.h), each frame's picture at its end, and
// the effects the sound triggers start and stop mixed offline at the instants of
// their port writes, placed between the two ticks around them by instruction count.
//
// What it offers
//   render_replay_video  the whole video; a progress line on standard error while
//                        it is a terminal; the outcome of the run, or the reason
//                        the video could not be made
//
// Who calls it, on which thread
//   The program instead of the play phase, on the emulation thread, with the board
//   set up for the replay and sample_bank loaded when the replay has sound.
#pragma once

#include <optional>
#include <string>

#include "board/replay_journal.h"
#include "shell/replay/replay_run.h"
#include "shell/video/video_file.h"

struct VideoOutcome {
    std::optional<ReplayOutcome> run;  // none when the file could not be made
    std::string error;
};

VideoOutcome render_replay_video(const Replay& replay, const std::string& path, const VideoSettings& settings);
