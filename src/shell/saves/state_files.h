// Saved states on disk: one file a slot, <set>-<slot>.state in the vexmoor
// directory of the XDG state home (~/.local/state/vexmoor by default), in the
// format of snapshot_format.h. Writes never harm the file they replace, and go
// through a symbolic link to its target. Failures are results, never printed.
//
// Who calls it, on which thread
//   The play phase: a load on the emulation thread, at a tick of the board; a save
//   and a sweep on the file writer's thread (file_writer.h), one at a time, so that
//   no sweep meets a save's temporary file. The headless tool, on its one thread.
//   The board is not touched: put_board_snapshot does that with what a read returns.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "board/board_snapshot.h"
#include "shell/saves/atomic_file.h"

inline constexpr int state_slots = 10;  // 0-9

// Nothing when there is no home directory to find the state home by.
std::optional<std::filesystem::path> state_slot_path(std::string_view set, int slot);

// A state into a file; into a slot, the directory made when first needed and what
// saves cut short left there removed first.
SaveResult write_state_file(const std::filesystem::path& file, const BoardSnapshot& snapshot);
SaveResult save_state_slot(std::string_view set, int slot, const BoardSnapshot& snapshot);

enum class LoadVerdict {
    loaded,
    missing,        // no file (or no home directory to look in, or a path too long to be one)
    not_a_file,     // a directory or some other thing in its place
    unreadable,
    too_large,
    cut_short,
    not_a_state,
    other_version,
    damaged,
    other_game,
    other_rom,
};
// A state from a file (or a slot), if it is whole and fits the running board;
// `out` is changed only when the verdict is loaded.
LoadVerdict read_state_file(const std::filesystem::path& file, BoardSnapshot& out);
LoadVerdict load_state_slot(std::string_view set, int slot, BoardSnapshot& out);

// What saves cut short left in the states' directory removed (temp_files.h), as a
// save does first.
void sweep_state_directory();

// The short reason the player is shown: "other game", "damaged file", ...; empty
// for loaded.
const char* load_reason(LoadVerdict verdict);
