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

// The most memory the check of a datafile may take: its contents after
// whole-file decompression plus every object stored compressed, expanded, at any
// depth (far above any sample bank for these games).
inline constexpr size_t sample_bank_max_bytes = size_t{128} << 20;

// True when `bytes` (a datafile's contents, from its magic number on, after any
// whole-file compression) is a complete datafile: every property and object is
// there in full, every nested datafile and sample header agrees with its size,
// objects stored compressed expand to their stated size, no object at any depth
// is of a type the library decodes itself other than samples and nested
// datafiles, the contents and expansions together stay within `cap` bytes, and
// the first nine objects of the root are samples. Running out of memory on the
// way is a false, not an exception.
bool datafile_contents_sound(std::span<const uint8_t> bytes, size_t cap = sample_bank_max_bytes);

// True when the file at `path` opens through the packfile reader and its contents
// pass datafile_contents_sound.
bool sample_datafile_sound(const char* path);

// Checks the file, loads it with load_datafile and makes sure of the nine samples.
// Returns nullptr (and loads nothing) when any of that fails.
DATAFILE* load_sample_bank(const char* path);
