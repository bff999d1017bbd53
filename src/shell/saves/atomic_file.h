// Writing a player's file so that it is never harmed: the bytes go into a
// temporary file beside it, are made lasting (fsync), and only then renamed over
// it, so a crash, a full disk or a power cut at any moment leaves either the old
// file or the new one, whole.
//
// What it offers
//   SaveResult          whether a save went through, and the player's reason if not
//   write_file_atomically  bytes into a file that way
//
// Who calls it, on which thread
//   The saved states and the kept high scores, on whichever thread writes them
//   (the writer thread in play, file_writer.h). Failures are results, never
//   printed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

struct SaveResult {
    bool saved = false;
    const char* reason = "";  // why not, when not saved
};

// The directory must exist. The temporary file is .<name>.XXXXXX beside the file
// (temp_files.h).
SaveResult write_file_atomically(const std::filesystem::path& file, std::span<const uint8_t> bytes);
