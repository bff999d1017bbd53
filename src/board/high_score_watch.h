// A kept high score put into work RAM the moment the game has set up its own, so
// that the game's first drawing of it already shows the kept value.
//
// What it offers
//   The watch armed before the run and given up after it, the test whether it still
//   waits, and the memory map's side of it (each below). While armed, the work RAM
//   page that holds the entry's set_up_by_write_of byte is never published for
//   writing (memory_pages, board_hooks.h), so the game's writes there reach
//   mem_write, which hands each to the watch. At the write of that byte the kept
//   bytes go into work_ram right after it, and the watch ends; the page is then
//   published at its next write like every other, and no write to work RAM reaches
//   the watch again: once done, it costs nothing. Video writes never come to it.
//
// Who calls it, on which thread
//   The program arms it before the run and disarms it after; the hooks run on the
//   emulation thread, inside an instruction. It acts on the state the run goes on
//   with: a run whose state is put back afterwards (frames run ahead and thrown
//   away) must not start while it is armed, or the kept bytes would go into a
//   state that is then dropped.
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
