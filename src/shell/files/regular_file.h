// Opening the player's files that the program reads so that nothing but a regular
// file is ever opened: a FIFO would block the open for ever, a device may act on
// being opened, and a directory is no file of data. The path is looked up with stat
// first and opened only when it names a regular file, which the opened file must
// then be (device and inode), so a swap between the look-up and the open is refused
// too. Each refusal can say why (FileProblem, and file_problem_text's few words).
//
// Plain calls that keep no state, on whichever thread reads: start-up's main thread
// (ROMs, samples, the kept high score), the emulation thread in play (a state
// loaded), the file writer's thread (user-dirs.dirs, for a screenshot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class FileProblem : uint8_t {
    none,
    missing,             // nothing at the path (a symlink that leads nowhere too)
    path_not_directory,  // something before the last name is no directory
    symlink_loop,
    name_too_long,
    permission_denied,
    directory,
    fifo,
    device,
    socket,
    changed,    // another file took its place, or it changed size, while it was read
    too_large,  // past the reader's limit
    read_error,
    out_of_memory,
    cannot_open,  // any other failure of the look-up or the open
};

// "no such file", "a FIFO", "a read error", ...; "" for none.
const char* file_problem_text(FileProblem problem);

// A file of the wrong size, in the same words: "1 byte where 2 are expected".
std::string size_mismatch_text(uint64_t size, uint64_t expected);

// Opens `path` (symlinks are followed) for reading when it is a regular file.
// Returns the descriptor, or -1 when it is missing, anything but a regular file,
// cannot be opened, or is not the file that was looked up; then *problem (when
// given) says which.
int open_regular_file(const char* path, FileProblem* problem = nullptr);

// Reads from `fd` into `into` until `length` bytes came in or the file ends.
// Returns how many bytes came in; nothing when a read fails.
std::optional<size_t> read_up_to(int fd, uint8_t* into, size_t length);

// The whole of the regular file at `path`, read into a buffer of exactly its
// size; nothing when it cannot be opened (as above), is larger than `limit`
// bytes, a read fails, or it changes size while it is read; then *problem (when
// given) says which.
std::optional<std::vector<uint8_t>> read_regular_file(const char* path, size_t limit,
                                                      FileProblem* problem = nullptr);
