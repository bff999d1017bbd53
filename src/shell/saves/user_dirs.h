// Where the player's own files go, by the desktop's conventions, and making those
// directories: the saved states under the XDG state home, the kept high scores
// under the XDG data home, screenshots in the pictures directory.
//
// Who calls it, on which thread
//   The saving of states, high scores and screenshots, on whichever thread does
//   that; the functions read the environment and the file system and keep nothing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

// $XDG_STATE_HOME, or ~/.local/state when it is unset or not an absolute path;
// $XDG_DATA_HOME, or ~/.local/share, alike; the directory `xdg-user-dir PICTURES`
// names, read from the same user-dirs.dirs it reads, or ~/Pictures. Nothing when
// the path depends on a home directory and $HOME is not an absolute path.
std::optional<std::filesystem::path> state_home();
std::optional<std::filesystem::path> data_home();
std::optional<std::filesystem::path> pictures_home();

// The PICTURES entry of a user-dirs.dirs file's text, as the shell that sources
// the file would set it: "$HOME/..." or an absolute path in double quotes, with
// the shell's backslash escapes; nothing for a line of any other form.
std::optional<std::filesystem::path> pictures_entry(std::string_view text, const std::filesystem::path& home);

// Every missing directory of a path made, with a mode: 0, or the errno of the
// first directory that could not be made.
int make_directories(const std::filesystem::path& path, mode_t mode);

// A failed call's errno as a few words for the player: "disk full", "permission
// denied", ...; never empty.
const char* failure_reason(int error);
inline constexpr const char* no_home_reason = "no home directory";
