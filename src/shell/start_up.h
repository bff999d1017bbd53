// Everything before the game: the banner and key wait, the command line, the
// library, and loading work RAM, the ROM set and (with sound) the sample bank,
// each step reported on the console with "OK" or ended by fatal.
#pragma once

// Runs the start-up and sets the board state (game_variant, sound_enabled,
// work_ram, rom_image, sample_bank). Returns only when every step succeeded.
void run_start_up(int argc, const char* const argv[]);
