#include "shell/play/high_score_keeping.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/board_hooks.h"
#include "board/high_score_table.h"
#include "board/high_score_watch.h"
#include "board/interrupt_pacing.h"
#include "shell/saves/file_writer.h"
#include "shell/saves/high_score_file.h"
#include "shell/screen/presenter.h"
#include "shell/startup/console.h"

namespace fs = std::filesystem;

namespace {

// A second of the board's own: the frames it shows in one, however fast the host
// runs it (fast-forward writes more often by the wall clock, a pause never).
constexpr uint32_t frames_between_writes = board_ticks_per_second / ticks_per_frame;

const HighScoreGame* game = nullptr;  // none: nothing is kept
fs::path file;
std::vector<uint8_t> best;  // the highest score kept or seen; empty before either
bool unsaved = false;       // best rose since it was last written
bool rose = false;          // best rose in this run: a new high score
// The frames followed since the last write; none before the first, which goes
// at once.
std::optional<uint32_t> frames_since_write;
bool failure_shown = false;  // on the writer thread alone
std::optional<std::vector<uint8_t>> put_in;  // the bytes the watch was armed with

// A failure says so on screen in play, once a run; at the end on stderr, and
// only when a new high score was not kept (the game's own, or one kept before,
// fails quietly).
void write_best(bool at_end) {
    write_later([path = file, bytes = best, at_end, new_score = rose] {
        const SaveResult result = write_high_score(path, bytes);
        if (result.saved) return;
        if (at_end) {
            if (new_score)
                print_step_notes({"vexmoor: could not keep the high score in " + path.string() + ": " +
                                  result.reason});
        } else if (!failure_shown) {
            failure_shown = true;
            show_message(std::string("could not keep the high score: ") + result.reason);
        }
    });
    frames_since_write = 0;
    unsaved = false;
}

// The score in RAM into best when it is higher; one that is not BCD is no score.
void take_score_from_ram() {
    const std::span<const uint8_t> now = {work_ram + (game->address - 0x2000), game->size};
    if (!high_score_is_bcd(now)) return;
    if (best.empty()) {
        best.assign(now.begin(), now.end());  // the game's own: no rise
    } else if (high_score_above(now, best)) {
        best.assign(now.begin(), now.end());
        unsaved = true;
        rose = true;
    }
}

}  // namespace

void start_keeping_high_score(bool on) {
    game = nullptr;
    best.clear();
    unsaved = false;
    rose = false;
    failure_shown = false;
    frames_since_write.reset();
    put_in.reset();
    disarm_high_score_watch();
    if (!on) return;
    const HighScoreGame* recognised = recognise_high_score_game();
    if (recognised == nullptr) return;
    const std::optional<fs::path> path = high_score_path(recognised->name);
    if (!path) return;  // no home directory: nowhere to keep it

    const KeptHighScore kept = read_high_score(*path, recognised->size);
    // Each after the console's last step, whose line is still open.
    if (kept.verdict == HighScoreVerdict::not_a_file) {
        print_step_notes({"vexmoor: cannot keep the high score in " + path->string() + ": " + kept.why});
        return;  // nothing put in, nothing written
    }
    if (kept.verdict == HighScoreVerdict::refused) {
        print_step_notes({"vexmoor: ignoring the high score in " + path->string() + ": " + kept.why +
                          "; it is replaced at the end of the run"});
    }
    game = recognised;
    file = *path;
    if (kept.verdict == HighScoreVerdict::kept) {
        best = kept.bytes;
        put_in = best;
        arm_high_score_watch(*game, std::span<const uint8_t>(best));
    } else {
        arm_high_score_watch(*game, std::nullopt);
    }
}

std::optional<std::vector<uint8_t>> high_score_put_in() { return put_in; }

void follow_high_score() {
    if (game == nullptr || high_score_watch_armed()) return;  // not yet set up
    if (frames_since_write) ++*frames_since_write;
    take_score_from_ram();
    if (unsaved && (!frames_since_write || *frames_since_write >= frames_between_writes)) write_best(false);
}

void keep_high_score_at_end() {
    const bool set_up = !high_score_watch_armed();
    disarm_high_score_watch();
    if (game == nullptr) return;
    if (set_up) take_score_from_ram();  // the run's last frame too
    if (!best.empty()) write_best(true);
    game = nullptr;
}
