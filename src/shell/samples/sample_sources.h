// Where the game's nine samples come from, with sound on. In the current
// directory, the first of these that is there is used, and if it is damaged
// that is the end (there is no falling through to the next):
//   1. vexmoor.dat, a sample bank (bank/datafile_source.h);
//   2. samples/<set>/, then samples/<set>.zip, <set> the game's ROM set directory
//      name (folder_set.h, zip/zip_set.h);
//   3. the same for samples/invaders, one set of sounds for all five games;
//   4. our own nine effects, built in (builtin_samples.h).
// Called by start-up once, on the main thread.
#pragma once

#include "shell/samples/checked.h"

struct DATAFILE;

// The sample bank, looked up first.
inline constexpr const char* sample_bank_file = "vexmoor.dat";

// The bank of the game whose ROM set is `set`, from the first source there
// (make_sample_bank). Refused when that source is damaged or memory runs out;
// the reason names the file and what is wrong with it, for the player
// ("samples/einv/3.wav: it is cut short: its data chunk states 4000 bytes, the
// file holds 3000").
Checked<DATAFILE*> load_game_samples(const char* set);
