#include "shell/samples/bank/lzss_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t ring_size = 4096;
constexpr size_t ring_mask = ring_size - 1;
constexpr size_t longest_match = 18;
constexpr size_t first_output = ring_size - longest_match;  // 4078
constexpr size_t shortest_match = 3;

}  // namespace

std::optional<size_t> lzss_expand(std::span<const uint8_t> packed, std::span<uint8_t> out, size_t limit) {
    size_t n = 0;  // bytes of output so far; output byte n goes to ring position (4078 + n) % 4096
    size_t in = 0;
    auto emit = [&](uint8_t c) {
        if (n == limit)
            return false;
        if (n < out.size())
            out[n] = c;
        ++n;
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
            const size_t from = low | size_t{high & 0xF0u} << 4;
            const size_t length = (high & 0x0Fu) + shortest_match;
            if (length > limit - n)
                return std::nullopt;
            // How far back the reference reads, counted from the byte about to be
            // written (a whole ring back when that is the very position it reads):
            // the same for every byte of the copy, as both move on together.
            size_t back = (first_output + n - from) & ring_mask;
            if (back == 0)
                back = ring_size;
            if (back <= n) {
                // All written already: a plain copy, which repeats its first byte
                // when it reads one back, and overlaps itself when it reads fewer
                // back than it copies.
                const size_t kept = n < out.size() ? std::min(length, out.size() - n) : 0;
                if (kept > 0) {
                    uint8_t* to = out.data() + n;
                    const uint8_t* source = to - back;
                    if (back == 1)
                        std::memset(to, *source, kept);
                    else if (back >= kept)
                        std::memcpy(to, source, kept);
                    else
                        for (size_t k = 0; k < kept; ++k)
                            to[k] = source[k];
                }
                n += length;
                continue;
            }
            for (size_t k = 0; k < length; ++k, ++n) {
                uint8_t c = 0;  // never written: the zeroed bottom of the ring
                if (back > n) {
                    if (((from + k) & ring_mask) >= first_output)
                        return std::nullopt;  // the top, unwritten
                } else if (n < out.size()) {
                    c = out[n - back];
                }
                if (n < out.size())
                    out[n] = c;
            }
        }
    }
    return n;
}
