// The three 256-entry flag tables the arithmetic rules take S, Z and P/V from.
// Each entry is an F bit mask, so a rule ORs it straight into F; nothing counts
// bits at run time. The tables are built by the compiler.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// Bits of F.
inline constexpr uint8_t S_FLAG = 0x80;
inline constexpr uint8_t Z_FLAG = 0x40;
inline constexpr uint8_t H_FLAG = 0x10;
inline constexpr uint8_t PV_FLAG = 0x04;
inline constexpr uint8_t N_FLAG = 0x02;
inline constexpr uint8_t C_FLAG = 0x01;

using FlagTable = std::array<uint8_t, 256>;

// 0x04 for an even number of 1 bits (0 counts as even).
inline constexpr FlagTable parity_table = [] {
    FlagTable t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = (std::popcount(v) % 2 == 0) ? PV_FLAG : 0;
    return t;
}();

// Z for 0, S for 0x80 and above.
inline constexpr FlagTable zs_table = [] {
    FlagTable t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = (v == 0 ? Z_FLAG : 0) | (v >= 0x80 ? S_FLAG : 0);
    return t;
}();

inline constexpr FlagTable pzs_table = [] {
    FlagTable t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = parity_table[v] | zs_table[v];
    return t;
}();

static_assert(zs_table[0x00] == 0x40 && pzs_table[0x00] == 0x44 && pzs_table[0x80] == 0x80);
static_assert(pzs_table[0xFF] == 0x84 && parity_table[0x03] == 0x04 && parity_table[0x07] == 0x00);
