// The sample datafile: checking it is whole, then loading it.
//
// The library's load_datafile trusts every count and size in the file; on a
// truncated or damaged file it reads past its buffers and crashes. So the file is
// first walked, through the library's own packfile reader (which also undoes
// whole-file compression), object by object and property by property, and only a
// file that holds together is handed to load_datafile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct DATAFILE;

// The effects use objects 0-8 of the bank as samples.
inline constexpr int sample_bank_samples = 9;

// The largest datafile, after decompression, that is accepted (far above any
// sample bank for these games; it bounds the memory the check takes).
inline constexpr size_t sample_bank_max_bytes = size_t{128} << 20;

// True when `bytes` (a datafile's contents after the file's magic number and any
// whole-file compression) is a complete datafile: every property and object is
// there in full, every nested datafile and sample header agrees with its size,
// objects stored compressed expand to their stated size, and the first nine
// objects of the root are samples.
bool datafile_contents_sound(std::span<const uint8_t> bytes);

// True when the file at `path` opens through the packfile reader and its contents
// pass datafile_contents_sound.
bool sample_datafile_sound(const char* path);

// Checks the file, loads it with load_datafile and makes sure of the nine samples.
// Returns nullptr (and loads nothing) when any of that fails.
DATAFILE* load_sample_bank(const char* path);
