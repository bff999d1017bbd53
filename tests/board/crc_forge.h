// Four bytes of a buffer chosen so that its CRC-32 is any value asked for: CRC-32
// is linear over GF(2) in the bytes at a fixed place, and 32 consecutive bits map
// onto all 32 bits of the CRC one to one, so the 32-by-32 system always solves.
// What lets a test ROM of our own play a ROM set that is known by its CRCs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "board/crc32.h"

// Sets bytes[at..at+3] so that crc32_of(bytes) == target.
inline void forge_crc(std::span<uint8_t> bytes, size_t at, uint32_t target) {
    const auto put = [&](uint32_t x) {
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(x >> 8 * k);
    };
    put(0);
    const uint32_t base = crc32_of(bytes);
    // Column k: what bit k of the four bytes adds to the CRC.
    std::array<uint32_t, 32> column{};
    for (int k = 0; k < 32; ++k) {
        put(uint32_t{1} << k);
        column[k] = crc32_of(bytes) ^ base;
    }
    // Gaussian elimination on rows that carry the input bit they stand for.
    std::array<uint32_t, 32> value = column;
    std::array<uint32_t, 32> input{};
    for (int k = 0; k < 32; ++k) input[k] = uint32_t{1} << k;
    for (int bit = 0; bit < 32; ++bit) {
        int pivot = bit;
        while (pivot < 32 && !(value[pivot] >> bit & 1)) ++pivot;
        if (pivot == 32) throw std::logic_error("the CRC's columns are not independent");
        std::swap(value[bit], value[pivot]);
        std::swap(input[bit], input[pivot]);
        for (int row = 0; row < 32; ++row)
            if (row != bit && (value[row] >> bit & 1)) {
                value[row] ^= value[bit];
                input[row] ^= input[bit];
            }
    }
    // Now value[bit] is bit alone: the inputs of the bits of the change wanted.
    const uint32_t change = target ^ base;
    uint32_t x = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (change >> bit & 1) x ^= input[bit];
    put(x);
}
