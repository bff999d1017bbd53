// The running game's high score kept between runs, for the games whose high score
// we know (board/high_score_table.h), in the file of saves/high_score_file.h. The
// file is never lowered: a state loaded or a rewind that brings a lower score into
// RAM leaves the record as it was, and a write never replaces a higher score that
// another run has kept meanwhile. With keeping off (--hiscore off), or a game not in
// the table, nothing is read or written.
//
// Who calls it, on which thread
//   The play phase, on the emulation thread: the start before the writer thread
//   starts, the end before it stops; the writes run on the writer thread
//   (file_writer.h). A failed write in play says so over the picture, once a run;
//   the one at the end says so on stderr when it was of a new high score.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Before the run: the game recognised, its file read, the watch armed to put the
// kept score in the moment the game has set up its own (board/high_score_watch.h). A
// file that holds no score is one line on stderr, and the game starts with its own;
// so is something else at the file's name, and nothing is then kept.
void start_keeping_high_score(bool on);
// The kept bytes that start_keeping_high_score armed the watch to put into RAM, if
// any: what a replay's recording notes as the host's part of the machine.
std::optional<std::vector<uint8_t>> high_score_put_in();
// At each frame's end of play: a score above every one kept or seen is written, at
// most once in 60 calls (a second of the board's frames).
void follow_high_score();
// After the run: the highest score seen or kept into the file (a refused one is so
// replaced).
void keep_high_score_at_end();
