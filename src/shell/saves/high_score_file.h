// The kept high scores on disk: one file a game, <name>.hi in the vexmoor
// directory of the XDG data home (~/.local/share/vexmoor by default), holding
// exactly the high score's bytes as they lie in the game's RAM, in RAM order: game
// 0's 1250 is the two bytes 50 12. No header, no checksum: a file of any other
// size, or with a byte that is not two decimal digits, is no kept score.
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

// refused: a regular file that holds no score, which a write replaces;
// not_a_file: something else at the name (a directory, a FIFO, ...), which no
// write can replace.
enum class HighScoreVerdict { kept, missing, refused, not_a_file };

struct KeptHighScore {
    HighScoreVerdict verdict = HighScoreVerdict::missing;
    std::vector<uint8_t> bytes;  // the score, when kept
    std::string why;             // when refused: "3 bytes where 2 are expected", ...;
                                 // not_a_file: "a directory is in the way", ...
};

// The file as a score of `size` bytes.
KeptHighScore read_high_score(const std::filesystem::path& file, size_t size);

// Bytes into the file, atomically (atomic_file.h), the directory made when first
// needed and what writes cut short left there removed first (temp_files.h). Runs
// that share the file never lower it: each write takes a lock (flock on
// .<name>.lock beside it, removed after), reads the file again and replaces it only
// with a higher score. A link at the file's name is followed, and stays.
// Saved also when the file already holds the same score or a higher one, which
// is then left as it is.
SaveResult write_high_score(const std::filesystem::path& file, std::span<const uint8_t> bytes);
