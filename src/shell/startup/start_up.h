// Everything before the game: the command line, the banner and key wait, the
// library, and loading work RAM, the ROM set and (with sound) the sample bank,
// each step reported on the console with "OK" or ended by fatal. --help and
// --version print and exit 0, a mistake on the command line exits 2, before the
// banner.
#pragma once

// What the command line asks of the play phase beyond the board's state.
struct PlayOptions {
    int run_ahead_frames = 0;  // 0..2: --run-ahead
};

// Runs the start-up and sets the board state (game_variant, sound_enabled,
// dip_switches, work_ram, rom_image, sample_bank). Returns only when every step
// succeeded and the game is to run.
PlayOptions run_start_up(int argc, const char* const argv[]);
