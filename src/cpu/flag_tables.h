// The flag tables the arithmetic rules take their flags from. Each entry is an F
// bit mask (or a result with its F), so a rule ORs it straight into F; nothing
// counts bits at run time. The tables are built by the compiler.
//
// Beside the three tables of S, Z and parity by result, three more replace a
// rule's bit twiddling and branches with one load, each built from the rule it
// stands for:
//   carry_flags            H, P/V (overflow) and C of an 8-bit add or subtract,
//                          by the carries: 4 operations on F's path instead of 13
//   inc_flags, dec_flags   all of F but C after INC and DEC, by the result: no
//                          compare and branch for the overflow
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

// An 8-bit add or subtract with a 9-bit result s (s = a + v + c, or (a - v - c)
// mod 512): bit i of a ^ v ^ s is the carry (or borrow) into bit i. Indexed by
// bits 4 to 8 of it: H is the carry into bit 4, C the carry out of bit 7 (bit 8),
// and P/V, the overflow, the carry into bit 7 against the carry out of it.
inline constexpr std::array<uint8_t, 32> carry_flags = [] {
    std::array<uint8_t, 32> t{};
    for (unsigned k = 0; k < 32; ++k) {
        const unsigned into4 = k & 1, into7 = (k >> 3) & 1, out7 = (k >> 4) & 1;
        t[k] = static_cast<uint8_t>((into4 ? H_FLAG : 0) | ((into7 ^ out7) ? PV_FLAG : 0) | (out7 ? C_FLAG : 0));
    }
    return t;
}();

// F after INC (and DEC) with result r, C aside: S and Z, H when the low digit
// carried (borrowed), P/V when the sign overflowed, N for DEC.
inline constexpr FlagTable inc_flags = [] {
    FlagTable t{};
    for (unsigned r = 0; r < 256; ++r)
        t[r] = static_cast<uint8_t>(zs_table[r] | (r == 0x80 ? PV_FLAG : 0) | ((r & 0x0F) == 0 ? H_FLAG : 0));
    return t;
}();

inline constexpr FlagTable dec_flags = [] {
    FlagTable t{};
    for (unsigned r = 0; r < 256; ++r)
        t[r] = static_cast<uint8_t>(zs_table[r] | N_FLAG | (r == 0x7F ? PV_FLAG : 0) |
                                    ((r & 0x0F) == 0x0F ? H_FLAG : 0));
    return t;
}();
