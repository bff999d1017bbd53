#include "shell/play/high_score_keeping.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>


#include "board/board_hooks.h"
#include "board/high_score_table.h"
#include "board/high_score_watch.h"
#include "shell/saves/file_writer.h"
#include "shell/saves/high_score_file.h"
#include "shell/screen/presenter.h"
#include "shell/startup/console.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr Clock::duration write_interval = std::chrono::seconds(1);

const HighScoreGame* game = nullptr;  // none: nothing is kept
fs::path file;
std::vector<uint8_t> best;  // the highest score kept or seen; empty before either
bool unsaved = false;       // best rose since it was last written
std::optional<Clock::time_point> last_write;  // none before the first write
bool failure_shown = false;  // on the writer thread alone
std::optional<std::vector<uint8_t>> put_in;  // the bytes the watch was armed with

void write_best(bool at_end) {
    write_later([path = file, bytes = best, at_end] {
        const SaveResult result = write_high_score(path, bytes);
        if (result.saved) return;
        if (at_end) {
            std::fprintf(stderr, "vexmoor: could not keep the high score in %s: %s\n", path.c_str(), result.reason);
        } else if (!failure_shown) {
            failure_shown = true;
            show_message(std::string("could not keep the high score: ") + result.reason);
        }
    });
    last_write = Clock::now();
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
    }
}

}  // namespace

void start_keeping_high_score(bool on) {
    game = nullptr;
    best.clear();
    unsaved = false;
    failure_shown = false;
    last_write.reset();
    put_in.reset();
    disarm_high_score_watch();
    if (!on) return;
    const HighScoreGame* recognised = recognise_high_score_game();
    if (recognised == nullptr) return;
    const std::optional<fs::path> path = high_score_path(recognised->name);
    if (!path) return;  // no home directory: nowhere to keep it

    const KeptHighScore kept = read_high_score(*path, recognised->size);
    if (kept.verdict == HighScoreVerdict::refused) {
        // After the console's last step, whose line is still open.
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
    take_score_from_ram();
    if (unsaved && (!last_write || Clock::now() - *last_write >= write_interval)) write_best(false);
}

void keep_high_score_at_end() {
    const bool set_up = !high_score_watch_armed();
    disarm_high_score_watch();
    if (game == nullptr) return;
    if (set_up) take_score_from_ram();  // the run's last frame too
    if (!best.empty()) write_best(true);
    game = nullptr;
}
