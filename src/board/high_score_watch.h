// A kept high score put into work RAM the moment the game has set up its own, so
// that the game's first drawing of it already shows the kept value. While armed,
// the work RAM page of the entry's set_up_by_write_of byte is never published for
// writing (board_hooks.h), so the game's writes there reach mem_write and the
// watch; at the write of that byte the kept bytes go in right after it and the
// watch ends, costing nothing from then on. The program arms it before the run and
// disarms it after; the hooks run on the emulation thread. A run that is put back
// afterwards (frames run ahead) must not start while it is armed, or the kept bytes
// would go into a state that is then dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "board/high_score_table.h"

// Before the run: the game's entry (high_score_table.h) and the kept bytes, or none
// to learn only when the set-up is done.
void arm_high_score_watch(const HighScoreGame& game, std::optional<std::span<const uint8_t>> kept);
// Whether the game has not yet set up its high score.
bool high_score_watch_armed();
// The watch given up.
void disarm_high_score_watch();

// Whether the page of work RAM that starts at `page_start` must stay unpublished
// for writing.
bool high_score_watch_holds_page(uint16_t page_start);
// A write to work RAM (0x2000-0x23FF) that came through mem_write, after it was
// stored.
void high_score_watch_saw_write(uint16_t addr);
