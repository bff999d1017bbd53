// One sample file of a player's sample set (a WAV file in a folder or an archive
// member) decoded through libsndfile, which is made and fuzzed for reading such
// files; no byte of it reaches the library's own WAV loader. Called during
// start-up, on the program's one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "shell/samples/decoded_sample.h"

// The sample in the file whose bytes are `file`: anything libsndfile reads (PCM
// of 8 or 16 bits and every other encoding it knows), at its own rate, of any
// number of channels mixed down to one. 8-bit PCM stays 8-bit; everything else
// becomes 16-bit. Nothing when libsndfile cannot read it, when a size the file
// states runs past its end (libsndfile would quietly read what is there), when it
// holds no frames, when its rate is outside 1..sample_max_freq, when the decoded
// sample would pass sample_file_max_bytes, or when a read of it fails.
std::optional<DecodedSample> decode_sample_file(std::span<const uint8_t> file);
