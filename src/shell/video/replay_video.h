// A replay rendered to a video file without a window: the board run from the
// journal as --verify runs it (replay_run.h), each frame's picture at its end, and
// the effects mixed offline at the instants of their port writes, placed between
// the two ticks around them by instruction count. A progress line goes to standard
// error while it is a terminal. The program calls it instead of the play phase, on
// the emulation thread, with the board set up and sample_bank loaded for a replay
// with sound.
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

// --playback FILE --video OUT: the requested replay (replay_request.h) rendered,
// one line on standard output when the file is made ("run.mp4: 3600 frames (1:00
// of play), every checkpoint matched (12)"), or one on standard error naming the
// file and why not. Returns the exit status: 0, 1 when no video was made, 3 when
// the replay went another way (the video is made all the same).
int render_requested_video();
