#include "shell/replay/replay_request.h"

#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "shell/replay/replay_files.h"

ReplayRequest replay_request;

namespace {

[[noreturn]] void refuse(const std::string& reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "%svexmoor: %s: %s\n", replay_runs_without_window() ? "" : "\n",
                 replay_request.file.c_str(), reason.c_str());
    std::exit(1);
}

bool reads_a_replay() {
    using Kind = ReplayRequest::Kind;
    const Kind k = replay_request.kind;
    return k == Kind::playback || k == Kind::verify || k == Kind::video;
}

}  // namespace

bool replay_runs_without_window() {
    return replay_request.kind == ReplayRequest::Kind::verify || replay_request.kind == ReplayRequest::Kind::video;
}

void read_requested_replay() {
    if (!reads_a_replay()) return;
    std::string reason;
    // Before the banner: nothing is on the console yet.
    if (!read_replay(replay_request.file, replay_request.replay, reason)) {
        std::fprintf(stderr, "vexmoor: %s: %s\n", replay_request.file.c_str(), reason.c_str());
        std::exit(1);
    }
    const ReplaySetup& setup = replay_request.replay.setup;
    game_variant = replay_request.game_given.value_or(setup.game);
    dip_switches = replay_request.dip_switches_given.value_or(setup.dip_switches);
    sound_enabled = setup.sound;
}

void fit_requested_replay() {
    if (!reads_a_replay()) return;
    const std::string misfit = replay_misfit(replay_request.replay.setup, machine_setup(std::nullopt));
    if (!misfit.empty()) refuse(misfit);
}
