// Our own decoder for the LZSS streams that the library's packer writes: whole
// datafiles saved with global compression, and objects stored compressed on their
// own. Called by the sample bank reader, on the main thread.
//
// The stream is groups of eight items, each group led by a byte of flags read
// from bit 0 up: a set bit is one literal byte, a clear bit a back-reference of
// two bytes into a 4096-byte ring of what came out last (12 bits of position,
// 4 bits of length, 3 to 18 bytes). Output starts at ring position 4078.
//
// No ring is kept: a ring position holds the output byte written there last, so a
// reference is read straight from the output already made. That takes no memory
// beyond the output, and none at all where only the size is wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Runs the whole of `packed` and returns the number of bytes it expands to,
// keeping the first `out.size()` of them in `out` (none, to learn the size
// alone). Nothing when the output would pass `limit` bytes, when the stream ends
// inside an item or leaves a flag byte with no item, or when a back-reference
// reads a ring byte that was never written: the ring starts zeroed below 4078,
// but its top 18 bytes hold nothing until the output reaches them, and no stream
// the packer writes refers to them before that.
std::optional<size_t> lzss_expand(std::span<const uint8_t> packed, std::span<uint8_t> out, size_t limit);
