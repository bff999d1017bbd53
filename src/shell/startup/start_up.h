// Everything before the game: the command line, the banner and key wait, the
// library, and loading work RAM, the ROM set and (with sound) the sample bank,
// each step reported on the console with "OK" or ended by fatal. A ROM file that
// cannot be loaded is named on standard error after the failure line, a ROM file
// of the wrong size after the step's "OK". --help and --version print and exit 0,
// a mistake on the command line exits 2, before the banner. A stop signal
// (signals.h) ends the key wait at once and the start-up before its next step.
#pragma once

// Descriptors 0, 1 and 2 opened on /dev/null where the program was started with
// them closed (as some launchers start programs), as daemons do: before anything
// else opens a file, which would otherwise take one of them and be read as the
// key wait's input or written over as the console. The first call of main.
void open_standard_descriptors();

// Runs the start-up and sets the board state (game_variant, sound_enabled,
// dip_switches, work_ram, rom_image, sample_bank). Returns only when every step
// succeeded and the game is to run.
void run_start_up(int argc, const char* const argv[]);

// --hiscore: whether the play phase reads and writes the kept high score (on
// unless --hiscore off).
extern bool keep_high_scores;
// --run-ahead: the frames the play phase shows the picture ahead of the board, 0..2.
extern int run_ahead_frames;
