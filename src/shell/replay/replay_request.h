// What the command line asked of replays (--record, --playback, --verify, --video),
// and the replay that a playback, a check or a video runs: read before the ROM set
// is loaded, its game, DIP switches and sound set up as it says (unless the command
// line gave others), and fitted to the machine after. Start-up does both on the
// main thread; the play phase and the program read replay_request after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "board/replay_journal.h"

struct ReplayRequest {
    enum class Kind { none, record, playback, verify, video } kind = Kind::none;
    std::filesystem::path file;        // the replay's
    std::filesystem::path video_file;  // --video's
    int video_scale = 3;
    bool video_lossless = false;
    Replay replay;  // read by read_requested_replay, but for a recording
    // What the command line gave, to be held against the replay's.
    std::optional<uint8_t> game_given, dip_switches_given;
};

extern ReplayRequest replay_request;

// Whether the run has no window and no console dialogue: a check or a video.
bool replay_runs_without_window();

// A refusal comes back as the line to print ("vexmoor: FILE: reason"), empty for
// none: the file's or the reader's reason, or a replay made with another ROM set,
// other ROM files or other DIP switches.
std::string read_requested_replay();
std::string fit_requested_replay();
