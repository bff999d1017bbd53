// The library's datafile format, read and written by our own code, so that the
// library's loader only ever sees a sample bank that we wrote ourselves.
//
// A datafile is a packfile magic number ("slh." plain, "slh!" when the rest of
// the file is one LZSS stream), the datafile magic "ALL.", then a count of objects.
// Each object is led by any number of properties ("prop", an id, a size, the
// bytes), then its type, the size it takes in the file and the size of its
// contents, negative when those are stored LZSS-compressed. A nested datafile
// ("FILE") holds a count and objects in the same way; a sample ("SAMP") holds its
// bits (negative for stereo), frequency and length in frames, then the frames.
// All figures are big-endian 32-bit, those of a sample's header 16-bit but its
// length. Called by load_sample_bank during start-up, on the program's one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The effects use objects 0-8 of the bank as samples.
inline constexpr int sample_bank_samples = 9;

// The most memory that reading a bank may take: its contents after whole-file
// decompression and every object stored compressed, expanded, at any depth, all
// counted together; the file itself may be no larger either (far above any
// sample bank for these games).
inline constexpr size_t sample_bank_max_bytes = size_t{128} << 20;

// A sample object's contents: its 8-byte header and exactly the frames it states.
using SampleObject = std::vector<uint8_t>;
using BankSamples = std::array<SampleObject, sample_bank_samples>;

// The nine samples that lead the root of the datafile whose file bytes are
// `file`. Nothing unless the whole file holds together: every property and
// object there in full, every object stored compressed expanding from exactly
// its stored bytes to exactly its stated size, every nested datafile (16 deep at
// most) and sample agreeing with its size, the contents and expansions together
// within `cap` bytes, and the first nine objects of the root samples of 8 or 16
// bits. Properties and every other object are read past and dropped. Running out
// of memory is a refusal too.
std::optional<BankSamples> read_bank_samples(std::span<const uint8_t> file, size_t cap = sample_bank_max_bytes);

// A plain datafile (no compression, no properties) of the nine samples, in order.
std::vector<uint8_t> write_sample_bank(const BankSamples& samples);
