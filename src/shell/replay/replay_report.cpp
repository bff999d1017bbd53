/*
 * Runs the requested replay and turns its outcome into console lines and an exit status.
 */
#include "shell/replay/replay_report.h"

#include <string>

#include "shell/replay/replay_request.h"
#include "shell/replay/replay_run.h"
#include "shell/startup/console_streams.h"

void say_replay_diverges(uint32_t frame) {
    static bool said = false;
    if (said) return;
    said = true;
    write_console(ConsoleStream::errors, "replay diverges at frame " + std::to_string(frame) + "\n");
}

int verify_requested_replay() {
    const ReplayOutcome outcome = run_replay(replay_request.replay);
    // This tests whether a frame is present, not its number, so a divergence at frame 0 is
    // reported too.
    if (outcome.diverged_at) say_replay_diverges(*outcome.diverged_at);
    std::string text;
    for (const std::string& line : outcome_lines(outcome)) text += line + "\n";
    write_console(ConsoleStream::output, text);
    return outcome.diverged_at ? 3 : 0;
}
