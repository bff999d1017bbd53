// A little-endian field of 1 to 8 bytes at `at` in bytes already checked to hold
// it: the RIFF chunks' and the zip records' numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline uint64_t le_field(std::span<const uint8_t> b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k)
        v = v << 8 | b[at + static_cast<size_t>(k)];
    return v;
}
