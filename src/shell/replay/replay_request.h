// What the command line asked of replays (--record, --playback, --verify, --video),
// and the replay that a playback, a check or a video runs, read and fitted to the
// machine at start-up.
//
// What it offers
//   ReplayRequest          the kind, the file, the video's file and settings, and
//                          the replay read
//   replay_request         the one request of this run, none by default
//   read_requested_replay  before the ROM set is loaded: the replay's file read
//                          and the machine set up as it says: its game, DIP
//                          switches and sound, unless the command line gave
//                          others, which fit_requested_replay then refuses
//   fit_requested_replay   after loading: the replay refused when it was made with
//                          another ROM set, other ROM files or other DIP switches
// A refusal comes back as the line to print ("vexmoor: FILE: reason"), empty for none.
//
// Who calls it, on which thread
//   Start-up, on the main thread, before the run; the play phase and the program
//   read replay_request after.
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

std::string read_requested_replay();
std::string fit_requested_replay();
