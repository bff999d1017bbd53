// The library's datafile format, read by our own code: no byte of the player's
// vexmoor.dat reaches the library's loader, which trusts every count and size.
//
// A datafile is a packfile magic number ("slh." plain, "slh!" when the rest of
// the file is one LZSS stream), the datafile magic "ALL.", then a count of objects.
// Each object is led by any number of properties ("prop", an id, a size, the
// bytes), then its type, the size it takes in the file and the size of its
// contents, negative when those are stored LZSS-compressed. A nested datafile
// ("FILE") holds a count and objects in the same way; a sample ("SAMP") holds its
// bits (negative for stereo), frequency and length in frames, then the frames.
// All figures are big-endian 32-bit, those of a sample's header 16-bit but its
// length. Called by the datafile sample source during start-up, on the main
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shell/files/read_caps.h"
#include "shell/samples/checked.h"
#include "shell/samples/decoded_sample.h"

// The effects use objects 0-8 of the bank as samples (sample_bank_samples). A
// sample object's contents: its 8-byte header and exactly the frames it states.
using SampleObject = std::vector<uint8_t>;
using BankSamples = std::array<SampleObject, sample_bank_samples>;

inline constexpr size_t sample_header_bytes = 8;

// The nine samples that lead the root of the datafile whose file bytes are
// `file`. Refused unless the whole file holds together, to the byte: every
// property and object there in full, the root and every nested datafile (16 deep
// at most) ending exactly where its last object ends, every object stored
// compressed expanding from exactly its stored bytes to exactly its stated size,
// every sample of 8 or 16 bits taking exactly its header and the frames it states,
// and the first nine objects of the root samples, each of at most
// sample_file_max_bytes of frames and the nine of at most sample_set_max_bytes
// (refused by their stated sizes, before they are expanded). Reading holds at
// most `cap` bytes at once, counted together: the file, its whole-file
// expansion, and every nested datafile and kept sample expanded, each buffer of
// exactly its size (objects that are only checked are expanded without being kept).
// Properties and every other object are read past and dropped. Running out of
// memory is a refusal too. The reason says what is wrong where the reader can tell
// ("its object 4 is not a sample", "its sample 0 takes more than the 16 MiB a
// sample may"), else that the contents are damaged.
Checked<BankSamples> read_bank_samples(std::span<const uint8_t> file, size_t cap = sample_bank_max_bytes);
