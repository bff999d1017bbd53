// Loading a ROM set into rom_image, and what the player is told about its files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/files/regular_file.h"

struct RomSetLoad {
    bool loaded = false;
    // When not loaded, one line naming the file and the reason:
    // "invaders/invaders.e: no such file".
    std::string failure;
    // When loaded, one line for each file of the wrong size, in load order:
    // "invaders/invaders.h: 0 bytes where 2048 are expected; the rest reads as 0".
    std::vector<std::string> warnings;
};

// Allocates rom_image (cleared to zero, so stretches no file fills read as 0), then
// loads the files of set `variant` in order. Not loaded when the allocation fails,
// the variant is not 0..4, or a file cannot be opened or read (see load_rom_file);
// the later files of the set are then never opened, and what was read stays in
// the buffer. A file of the wrong size loads, with its warning.
RomSetLoad load_rom_set(uint8_t variant);

struct RomFileLoad {
    bool loaded = false;
    FileProblem problem = FileProblem::none;  // why not, when the file is to blame
    uint64_t size = 0;                        // the file's size, when loaded
};

// Reads up to `length` bytes of the file at `path` into rom_image from `offset`.
// A short file leaves the rest of its stretch as it was, a longer one is read only
// as far as `length`; neither is a failure. Not loaded when the file cannot be
// opened or a read of it fails (or, as a guard, when rom_image is missing or the
// stretch falls outside it, which the fixed set table never asks for; no problem
// of the file's is given then). Anything but a regular file (a FIFO, a directory,
// a device, a socket; symlinks are followed) counts as a file that cannot be
// opened, and is never opened.
RomFileLoad load_rom_file(const char* path, uint16_t offset, uint16_t length);

// The player's words for a path of the set table: "invaders/invaders.h" for
// "./invaders/invaders.h".
std::string shown_rom_path(const char* path);
