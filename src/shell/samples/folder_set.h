// A player's sample set, nine files 0.wav ... 8.wav numbered as our samples are
// (decoded_sample.h), in a folder or an archive; other files are ignored. Each
// file is decoded by decode_sample_file. Called during start-up, on the program's
// one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/samples/decoded_sample.h"

// The name of sample k's file: "0.wav" ... "8.wav".
std::string sample_file_name(int k);

// The set in the folder at `folder`. Nothing when a file is missing, is not a
// regular file (symlinks are followed), is larger than sample_file_max_bytes or
// cannot be read or decoded, or when the nine files or the nine decoded samples
// together pass sample_set_max_bytes.
std::optional<SampleSet> read_sample_folder(const std::string& folder);

// The set in the zip archive whose bytes are `archive`, the nine files at its top
// level. Nothing when libzip finds the archive inconsistent, when a member's name
// is empty, absolute or climbs out with "..", when one of the nine is missing, named
// twice, encrypted, or stated or found to inflate past sample_file_max_bytes, when
// the nine together pass sample_set_max_bytes, or when a member fails its check
// or cannot be decoded.
std::optional<SampleSet> zip_sample_set(std::span<const uint8_t> archive);

// The same for the archive file at `path`, a regular file of at most
// sample_bank_max_bytes.
std::optional<SampleSet> read_sample_zip(const char* path);
