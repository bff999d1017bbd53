// One input of the sample bank fuzz target: the bytes go, as a file, through the
// program's own load_sample_bank; a bank it accepts must hold nine whole samples.
// Shared by the libFuzzer target and the replay that the regular tests run.
#pragma once

#include <cstddef>
#include <cstdint>

// Starts the library without a system driver, as the loader needs; once.
void start_bank_input_library();

// True when the bank was accepted. Aborts when an accepted bank's samples are
// not whole, and the sanitizers (or valgrind) catch any bad read on the way.
bool bank_input_loads(const uint8_t* data, size_t size);

// True when load_sample_bank gives the file at `path` the same nine samples, field
// for field and byte for byte, as the library's own load_datafile of that file.
// For good banks only: the library's load of a damaged one may crash.
bool same_samples_as_library(const char* path);
