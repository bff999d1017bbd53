// Loading a ROM set into rom_image.
#pragma once

#include <cstdint>

// Allocates rom_image (cleared to zero, so stretches no file fills read as 0), then
// loads the files of set `variant` in order. Returns false when the allocation
// fails, the variant is not 0..4, or a file cannot be opened or read (see
// load_rom_file); the later files of the set are then never opened, and what was
// read stays in the buffer.
bool load_rom_set(uint8_t variant);

// Reads up to `length` bytes of the file at `path` into rom_image from `offset`.
// A short file leaves the rest of its stretch as it was, a longer one is read only
// as far as `length`; neither is a failure. Returns false when the file cannot be
// opened or a read of it fails (or, as a guard, when rom_image is missing or the
// stretch falls outside it, which the fixed set table never asks for). Anything
// but a regular file (a FIFO, a directory, a device, a socket; symlinks are
// followed) counts as a file that cannot be opened, and is never opened.
bool load_rom_file(const char* path, uint16_t offset, uint16_t length);
