// The temporary files the saves write before they put them in place. A save of
// the file <name> writes ".<name>.XXXXXX" beside it (XXXXXX six letters or
// digits) and renames it into place once it is whole, so a save cut short (a
// crash, a kill, a power cut) leaves at most such a file, and the sweep removes
// it the next time the directory is used. A failed sweep is silent: no failure of
// the save.
//
// Who calls it, on which thread
//   The saves (atomic_file.h, state_files.h, screenshot.h, high_score_file.h), on
//   whichever thread writes them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

// A new, empty temporary file for a final name, open for writing: the descriptor,
// and the file's path in `path`; -1 with errno set when it cannot be made. The
// mode is as open's (the umask applies).
int create_temp_file(const std::filesystem::path& dir, std::string_view final_name, mode_t mode, std::string& path);

// Whether a name is a temporary file of ours: a saved state's
// (.<set>-<slot>.state.XXXXXX), a screenshot's (.<set>-YYYY-MM-DD-HHMMSS.png.XXXXXX),
// a kept high score's (.<game>.hi.XXXXXX).
bool is_state_temp_name(std::string_view name);
bool is_screenshot_temp_name(std::string_view name);
bool is_high_score_temp_name(std::string_view name);

// Removes from `dir` the regular files whose names are ours by `is_ours` and which
// are older than a minute (a save takes milliseconds, so none is still being
// written); links, directories and every other name are left alone, and links are
// never followed.
inline constexpr std::chrono::seconds stale_temp_age{60};
void remove_stale_temp_files(const std::filesystem::path& dir, bool (*is_ours)(std::string_view name));
