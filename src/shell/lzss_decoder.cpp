/*
 * Expands LZSS data: each flag byte governs up to eight items, lowest bit first, where a set bit
 * means one literal byte and a clear bit a two-byte reference into a ring of recent output. Empty
 * input gives an empty result; output that would pass the limit, or a reference cut short, gives
 * nothing.
 */
#include "shell/lzss_decoder.h"

#include <array>

namespace {

constexpr size_t ring_size = 4096;
constexpr size_t longest_match = 18;
constexpr size_t first_output = ring_size - longest_match;  // 4078
constexpr size_t shortest_match = 3;

}  // namespace

std::optional<std::vector<uint8_t>> lzss_expand(std::span<const uint8_t> packed, size_t limit) {
    std::array<uint8_t, ring_size> ring{};  // all of it zeroed, the top included
    size_t r = first_output;
    std::vector<uint8_t> out;
    size_t in = 0;
    auto emit = [&](uint8_t c) {
        if (out.size() == limit)
            return false;
        out.push_back(c);
        ring[r] = c;
        r = (r + 1) % ring_size;
        return true;
    };
    while (in < packed.size()) {
        const unsigned flags = packed[in++];
        if (in == packed.size())
            return std::nullopt;  // a flag byte with nothing after it
        for (int bit = 0; bit < 8 && in < packed.size(); ++bit) {
            if (flags & (1u << bit)) {
                if (!emit(packed[in++]))
                    return std::nullopt;
                continue;
            }
            if (packed.size() - in < 2)
                return std::nullopt;
            const uint8_t low = packed[in], high = packed[in + 1];
            in += 2;
            // Bytes 0xEE 0xF0 give position 0xFEE (4078), where output starts, and length 3.
            const size_t from = low | size_t{high & 0xF0u} << 4;
            const size_t length = (high & 0x0Fu) + shortest_match;
            for (size_t k = 0; k < length; ++k) {
                // Checked for each byte, since out grows with every emit: a match may run on into
                // bytes it has just written. Unwritten places below 4078 read as zero.
                const size_t p = (from + k) % ring_size;
                // The top of the ring is written by the first 18 bytes of output.
                if (p >= first_output && p - first_output >= out.size())
                    return std::nullopt;
                if (!emit(ring[p]))
                    return std::nullopt;
            }
        }
    }
    return out;
}
