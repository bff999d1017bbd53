// Writing a player's file so that it is never harmed: the bytes go into a
// temporary file beside it, are made lasting (fsync), and only then renamed over
// it, so a crash, a full disk or a power cut at any moment leaves either the old
// file or the new one, whole. A symbolic link at the file's name is followed: the
// file it leads to is the one replaced, in that file's own directory, and the link
// stays (a player may keep the file in a synced folder).
//
// Who calls it, on which thread
//   The saved states and the kept high scores, on whichever thread writes them
//   (the writer thread in play, file_writer.h). Failures are results, never printed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

struct SaveResult {
    bool saved = false;
    const char* reason = "";  // why not, when not saved
};

// `file` itself when it is no symbolic link, else the path its link leads to, and
// on from link to link (a relative one read from the link's own directory); the
// last need not exist. 0, or the errno: ELOOP past 40 links, or that of a link
// that cannot be read.
int follow_links(const std::filesystem::path& file, std::filesystem::path& target);

// The file's directory (its target's, through a link) must exist. The temporary
// file is .<name>.XXXXXX beside the file it replaces (temp_files.h), and never a
// link: it is made new.
SaveResult write_file_atomically(const std::filesystem::path& file, std::span<const uint8_t> bytes);

// An fsync of the directory, so that a rename in it outlasts a crash. A directory
// that cannot be synced costs only that: nothing is reported.
void sync_directory(const std::filesystem::path& dir);
