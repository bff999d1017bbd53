/*
 * Reads the requested replay, sets the board's globals from it, and later compares it with the
 * loaded machine. The ROM set must be loaded between the two steps, since the second describes
 * what is in place by then.
 */
#include "shell/replay/replay_request.h"

#include "board/board_hooks.h"
#include "shell/replay/replay_files.h"

ReplayRequest replay_request;

namespace {

bool reads_a_replay() {
    using Kind = ReplayRequest::Kind;
    const Kind k = replay_request.kind;
    return k == Kind::playback || k == Kind::verify || k == Kind::video;
}

std::string refusal(const std::string& reason) { return "vexmoor: " + replay_request.file.string() + ": " + reason; }

}  // namespace

bool replay_runs_without_window() {
    return replay_request.kind == ReplayRequest::Kind::verify || replay_request.kind == ReplayRequest::Kind::video;
}

std::string read_requested_replay() {
    if (!reads_a_replay()) return "";
    std::string reason;
    if (!read_replay(replay_request.file, replay_request.replay, reason)) return refusal(reason);
    const ReplaySetup& setup = replay_request.replay.setup;
    // Only the globals take the command line's values. The replay's setup keeps its own, so
    // fit_requested_replay can still find a difference.
    game_variant = replay_request.game_given.value_or(setup.game);
    dip_switches = replay_request.dip_switches_given.value_or(setup.dip_switches);
    sound_enabled = setup.sound;
    return "";
}

std::string fit_requested_replay() {
    if (!reads_a_replay()) return "";
    const std::string misfit = replay_misfit(replay_request.replay.setup, machine_setup(std::nullopt));
    return misfit.empty() ? "" : refusal(misfit);
}
