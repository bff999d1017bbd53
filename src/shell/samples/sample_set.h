// A player's sample set: nine files 0.wav ... 8.wav, numbered as our samples
// are (decoded_sample.h), in a folder (folder_set.h) or an archive
// (zip/zip_set.h), made into samples one file at a time, each file's bytes let go
// once it is decoded; a folder's file is decoded as soon as it is read, so reading
// a folder holds one file at most besides the samples decoded so far. Called
// during start-up, on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "shell/samples/checked.h"
#include "shell/samples/decoded_sample.h"

// The name of sample k's file: "0.wav" ... "8.wav".
std::string sample_file_name(int k);

// Decodes the WAV file whose bytes are `file` (wav/wav_sample.h) as sample k of
// `set`, whose samples before it hold `held` bytes decoded; `held` then counts
// this one too. Refused as the decoder refuses the file, or when the set would
// pass sample_set_max_bytes with it.
std::optional<Refusal> decode_into_set(SampleSet& set, size_t& held, int k, std::span<const uint8_t> file);
