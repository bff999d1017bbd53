// A replay run on the board without a window, as fast as the host runs: from
// power-on, every tick at its journalled count, ports 1 and 2 from the journal,
// every checkpoint compared. What --verify, the check at the end of a recording and
// the video are made of. The program calls it on the emulation thread, with the
// board set up for the replay and no run under way; it leaves the board as the
// last frame left it. The tick source is not used; a stop request ends it early.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/replay_playback.h"

// Frames played, checkpoints matched, the first frame that did not match, the
// scores at the last frame where the table knows them (high_score_table.h).
struct ReplayOutcome {
    uint32_t frames = 0;
    size_t checkpoints = 0;
    size_t matched = 0;
    bool power_on_matched = true;         // the board started as the recording's did
    std::optional<uint32_t> diverged_at;  // the first frame whose checkpoint did not match
    bool stopped = false;                 // a stop request ended it early
    std::optional<std::vector<uint8_t>> score, high_score;  // player 1's and the high score, BCD
    double seconds = 0;
    bool all_matched() const { return power_on_matched && !stopped && matched == checkpoints && !diverged_at; }
};

// At each frame's end, with the playback's state (frames played, the tick's result).
using ReplayFrameFn = void (*)(const ReplayPlayback& playback, const PlaybackTick& tick);

ReplayOutcome run_replay(const Replay& replay, ReplayFrameFn each_frame = nullptr);

// "3600 frames (1:00 of play), every checkpoint matched (12)", and the scores line
// where known ("score 1250, high score 1250").
std::vector<std::string> outcome_lines(const ReplayOutcome& outcome);
