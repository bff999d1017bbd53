#include "board/high_score_watch.h"

#include <algorithm>
#include <array>

#include "board/board_hooks.h"

namespace {

constexpr unsigned most_bytes = 8;

consteval bool scores_fit() {
    for (const HighScoreGame& game : high_score_games)
        if (game.size > most_bytes) return false;
    return true;
}
static_assert(scores_fit());

struct Watch {
    bool armed = false;
    uint16_t write_of = 0;  // the set-up's last write
    uint16_t address = 0;   // where the kept bytes go
    uint8_t size = 0;       // how many; 0 when none is kept
    std::array<uint8_t, most_bytes> kept{};
};

Watch watch;

}  // namespace

void arm_high_score_watch(const HighScoreGame& game, std::optional<std::span<const uint8_t>> kept) {
    watch = {};
    watch.armed = true;
    watch.write_of = game.set_up_by_write_of;
    watch.address = game.address;
    if (kept && kept->size() == game.size) {
        watch.size = game.size;
        std::copy(kept->begin(), kept->end(), watch.kept.begin());
    }
    // A page published before arming is taken back, so its next write comes here.
    memory_pages.write[game.set_up_by_write_of >> memory_page_bits] = nullptr;
}

bool high_score_watch_armed() { return watch.armed; }

void disarm_high_score_watch() { watch.armed = false; }

bool high_score_watch_holds_page(uint16_t page_start) {
    return watch.armed && page_start == (watch.write_of & ~(memory_page_size - 1));
}

void high_score_watch_saw_write(uint16_t addr) {
    if (!watch.armed || addr != watch.write_of) return;
    std::copy_n(watch.kept.begin(), watch.size, work_ram + (watch.address - 0x2000));
    watch.armed = false;
}
