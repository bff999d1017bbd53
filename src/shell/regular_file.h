// Opening the files that start-up reads (ROM images, the sample bank) so that
// nothing but a regular file is read: a FIFO would block the open for ever, and a
// directory or device is no file of data. Called during start-up, on the
// program's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Opens `path` for reading without waiting on a FIFO or device (symlinks are
// followed) and keeps it only when it is a regular file. Returns the descriptor,
// or -1 when the file cannot be opened or is anything else.
int open_regular_file(const char* path);

// Reads from `fd` into `into` until `length` bytes came in, the file ends or a
// read fails. Returns how many bytes came in.
size_t read_up_to(int fd, uint8_t* into, size_t length);

// The whole of the regular file at `path`; nothing when it cannot be opened, is
// not a regular file, is larger than `limit` bytes or a read fails.
std::optional<std::vector<uint8_t>> read_regular_file(const char* path, size_t limit);
