// The command line: which ROM set to run and whether to play sound.
//
//   vexmoor [GAME] [s...]     GAME 0..4 (default 0); a word starting with a
//   vexmoor s...              lower-case s turns sound on.
#pragma once

#include <cstdint>

struct CommandLine {
    uint8_t game_variant = 0;   // 0..4 once read
    uint8_t sound_enabled = 0;  // 1: sound on
};

// Reads argv[1] and argv[2] (later arguments are ignored). The first argument is
// either a sound switch or the game number, taken as atoi reads it and cut to its
// low 8 bits; the second counts only as a sound switch. A game above 4 becomes 0.
CommandLine read_command_line(int argc, const char* const argv[]);
