// The DD CB and FD CB group: rotates, shifts, BIT, RES and SET of the byte at
// X + d, one handler set for IX and IY. The run loop fetches d, computes the
// address once, then fetches the final opcode byte and enters the handler with
// PC past the whole instruction. Only the memory forms exist; the register forms
// of the rotates, RES and SET are skipped without touching memory, and the eight
// encodings of each BIT y are one handler.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cpu/operands.h"
#include "cpu/rules.h"

// The handler that serves op, by the op value it is instantiated for: BIT y for
// any z is the z = 6 form, and 0 marks the undefined ones.
constexpr unsigned index_bit_handler(unsigned op) {
    const unsigned cls = op >> 6, z = op & 7;
    if (cls == 1) return (op & 0xF8) | 6;
    return z == 6 ? op : 0;
}

template <unsigned op>
CPU_INLINE void index_bit_exec(HotRegs& h, uint16_t addr) {
    constexpr unsigned cls = op >> 6, y = (op >> 3) & 7;
    static_assert(index_bit_handler(op) == op && op != 0);
    const uint8_t v = read_byte(addr);
    if constexpr (cls == 0) write_byte(addr, rot_shift<y>(h, v));
    else if constexpr (cls == 1) bit_test<y>(h, v);
    else if constexpr (cls == 2) write_byte(addr, static_cast<uint8_t>(v & ~(1u << y)));
    else write_byte(addr, static_cast<uint8_t>(v | (1u << y)));
}

template <Index X>
[[gnu::cold]] void index_bit_undefined(uint16_t pc) {
    if (trap_bad_opcodes) {
        const uint8_t d = read_byte(static_cast<uint16_t>(pc - 2));
        const uint8_t op = read_byte(static_cast<uint16_t>(pc - 1));
        std::printf("Unrecognized instruction: %s CB %X %X at PC=%hX\n", prefix_name<X>,
                    static_cast<unsigned>(d), static_cast<unsigned>(op),
                    static_cast<unsigned short>(pc - 4));
    }
}
