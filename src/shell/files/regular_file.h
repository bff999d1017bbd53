// Opening the files that start-up reads (ROM images, the sample bank, sample
// files and archives) so that nothing but a regular file is ever opened: a FIFO
// would block the open for ever, a device may act on being opened, and a
// directory is no file of data. Called during start-up, on the program's one
// thread.
//
// The path is looked up with stat first and opened only when it names a regular
// file; the opened file must then be that same file (device and inode), so a
// swap between the look-up and the open is refused too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Opens `path` (symlinks are followed) for reading when it is a regular file.
// Returns the descriptor, or -1 when it is missing, anything but a regular file,
// cannot be opened, or is not the file that was looked up.
int open_regular_file(const char* path);

// Reads from `fd` into `into` until `length` bytes came in or the file ends.
// Returns how many bytes came in; nothing when a read fails.
std::optional<size_t> read_up_to(int fd, uint8_t* into, size_t length);

// Why `path` is no regular file that can be opened, as a player reads it: "no
// such file", "a directory", "a FIFO", "a device", "a socket", "permission
// denied", "a symbolic link that leads nowhere" and the like, or "it changed
// while it was opened" when it is one now. For the line that names a file that
// was refused.
std::string unopenable_reason(const char* path);

// The whole of the regular file at `path`, read into a buffer of exactly its
// size; nothing when it cannot be opened (as above), is larger than `limit`
// bytes, a read fails, or it changes size while it is read. `why`, when given,
// then receives the reason (unopenable_reason's, "larger than 16 MiB", "a read
// failed: ..." or "it changed while it was read").
std::optional<std::vector<uint8_t>> read_regular_file(const char* path, size_t limit, std::string* why = nullptr);
