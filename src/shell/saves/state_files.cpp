// Saved states on disk. A save replaces the slot's file atomically
// (atomic_file.h), or the file a link there leads to: a crash, a full disk or a
// power cut at any moment leaves either the old state or the new, whole. A temporary file left by a save that was cut
// short is removed by a later save of any slot, or a sweep (temp_files.h).
#include "shell/saves/state_files.h"

#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "board/snapshot_format.h"
#include "shell/files/regular_file.h"
#include "shell/saves/temp_files.h"
#include "shell/saves/user_dirs.h"

namespace fs = std::filesystem;

namespace {

// Anything larger is no state file of any version we may come to write; it is
// refused before a byte of it is read.
constexpr size_t state_file_limit = 64 * 1024;

std::optional<fs::path> state_directory() {
    const std::optional<fs::path> home = state_home();
    if (!home) return std::nullopt;
    return *home / "vexmoor";
}

SaveResult failed(int error) { return {false, failure_reason(error)}; }

}  // namespace

std::optional<fs::path> state_slot_path(std::string_view set, int slot) {
    if (slot < 0 || slot >= state_slots) return std::nullopt;
    std::optional<fs::path> dir = state_directory();
    if (!dir) return std::nullopt;
    return *dir / (std::string(set) + "-" + std::to_string(slot) + ".state");
}

SaveResult write_state_file(const fs::path& file, const BoardSnapshot& snapshot) {
    return write_file_atomically(file, encode_state_file(snapshot));
}

SaveResult save_state_slot(std::string_view set, int slot, const BoardSnapshot& snapshot) {
    const std::optional<fs::path> file = state_slot_path(set, slot);
    if (!file) return {false, no_home_reason};
    // Private to the player, as the XDG conventions ask of a directory they make.
    if (const int error = make_directories(file->parent_path(), 0700); error != 0) return failed(error);
    fs::path target;  // where the temporary file goes: the link's target's directory, through a link
    if (const int error = follow_links(*file, target); error != 0) return failed(error);
    remove_stale_temp_files(target.parent_path(), is_state_temp_name);
    return write_state_file(*file, snapshot);
}

LoadVerdict read_state_file(const fs::path& file, BoardSnapshot& out) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        // A path too long for the system holds no file either.
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? LoadVerdict::missing
                                                                            : LoadVerdict::unreadable;
    if (!S_ISREG(info.st_mode)) return LoadVerdict::not_a_file;
    if (static_cast<uint64_t>(info.st_size) > state_file_limit) return LoadVerdict::too_large;
    // The file is looked at again as it is opened and read; one that changed
    // into something else meanwhile is refused there.
    const auto bytes = read_regular_file(file.c_str(), state_file_limit);
    if (!bytes) return LoadVerdict::unreadable;

    BoardSnapshot snapshot;
    switch (decode_state_file(*bytes, snapshot)) {
        case StateFileCheck::good: break;
        case StateFileCheck::cut_short: return LoadVerdict::cut_short;
        case StateFileCheck::too_long: return LoadVerdict::too_large;
        case StateFileCheck::not_a_state: return LoadVerdict::not_a_state;
        case StateFileCheck::other_version: return LoadVerdict::other_version;
        case StateFileCheck::damaged: return LoadVerdict::damaged;
    }
    switch (snapshot_fit(snapshot)) {
        case SnapshotFit::fits: break;
        case SnapshotFit::other_game: return LoadVerdict::other_game;
        case SnapshotFit::other_rom: return LoadVerdict::other_rom;
        case SnapshotFit::outside_period: return LoadVerdict::damaged;
    }
    out = snapshot;
    return LoadVerdict::loaded;
}

LoadVerdict load_state_slot(std::string_view set, int slot, BoardSnapshot& out) {
    const std::optional<fs::path> file = state_slot_path(set, slot);
    if (!file) return LoadVerdict::missing;
    return read_state_file(*file, out);
}

void sweep_state_directory() {
    if (const std::optional<fs::path> dir = state_directory()) remove_stale_temp_files(*dir, is_state_temp_name);
}

const char* load_reason(LoadVerdict verdict) {
    switch (verdict) {
        case LoadVerdict::loaded: return "";
        case LoadVerdict::missing: return "no state";
        case LoadVerdict::not_a_file: return "not a file";
        case LoadVerdict::unreadable: return "cannot read it";
        case LoadVerdict::too_large: return "file too large";
        case LoadVerdict::cut_short: return "file cut short";
        case LoadVerdict::not_a_state: return "not a state file";
        case LoadVerdict::other_version: return "other version";
        case LoadVerdict::damaged: return "damaged file";
        case LoadVerdict::other_game: return "other game";
        case LoadVerdict::other_rom: return "other ROM image";
    }
    return "";
}
