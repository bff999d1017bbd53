// The kept high scores on disk: one file a game, <name>.hi in the vexmoor
// directory of the XDG data home (~/.local/share/vexmoor by default), holding
// exactly the high score's bytes as they lie in the game's RAM, in RAM order: game
// 0's 1250 is the two bytes 50 12. No header, no checksum: a file of any other
// size, or with a byte that is not two decimal digits, is no kept score.
//
// What it offers
//   high_score_path    where a game's file is
//   read_high_score    the kept bytes of a file, or why it holds none
//   write_high_score   bytes into the file, atomically (atomic_file.h), the
//                      directory made when first needed; what writes cut short
//                      left there is removed first (temp_files.h)
//
// Who calls it, on which thread
//   The play phase reads before the run, on the emulation thread, and writes
//   through the writer thread (file_writer.h). Failures are results, never printed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/saves/atomic_file.h"

// Nothing when there is no home directory to find the data home by.
std::optional<std::filesystem::path> high_score_path(std::string_view game);

enum class HighScoreVerdict { kept, missing, refused };

struct KeptHighScore {
    HighScoreVerdict verdict = HighScoreVerdict::missing;
    std::vector<uint8_t> bytes;  // the score, when kept
    std::string why;             // when refused: "3 bytes where 2 are expected", ...
};

// The file as a score of `size` bytes.
KeptHighScore read_high_score(const std::filesystem::path& file, size_t size);

SaveResult write_high_score(const std::filesystem::path& file, std::span<const uint8_t> bytes);
