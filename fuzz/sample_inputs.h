// One input of each sample fuzz target, run through the program's own readers and
// the one path to the library's SAMPLEs (sample_bank.h); whatever a reader
// accepts must come out as nine whole samples. Shared by the libFuzzer targets and
// the replay that the regular tests run.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the library without a system driver, as making samples needs; once.
void start_sample_input_library();

// True when the input was accepted: as a sample bank (vexmoor.dat), as one
// sample file of a set (0.wav, the same file for all nine), or as a sample
// archive (<set>.zip). Aborts when an accepted input's samples are not whole,
// and the sanitizers (or valgrind) catch any bad read on the way.
bool bank_input_loads(const uint8_t* data, size_t size);
bool wav_input_loads(const uint8_t* data, size_t size);
bool zip_input_loads(const uint8_t* data, size_t size);

// True when our reader gives the bank file at `path` the same nine samples,
// field for field and byte for byte, as the library's own load_datafile of that
// file. For good banks only: the library's load of a damaged one may crash.
bool same_samples_as_library(const char* path);
