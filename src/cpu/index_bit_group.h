// The DD CB and FD CB group: rotates, shifts, BIT, RES and SET of the byte at
// X + d, one handler set for IX and IY. The run loop fetches d and the final
// opcode byte, computes the address once and enters the handler with PC past the
// whole instruction. Only the memory forms exist; the register forms of the
// rotates, RES and SET are skipped without touching memory, and the eight
// encodings of each BIT y are one handler.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cpu/bit_group.h"
#include "cpu/each_byte.h"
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
    if constexpr (cls == 0) modify_byte(h, addr, [](HotRegs& hr, uint8_t v) { return rot_shift<y>(hr, v); });
    else if constexpr (cls == 1) bit_test<y>(h, read_byte(h, addr));
    else modify_byte(h, addr, [](HotRegs&, uint8_t v) { return res_set<cls, y>(v); });
}

template <Index X>
[[gnu::noinline, gnu::cold]] HotRegs index_bit_undefined(HotRegs h) {
    if (trap_bad_opcodes) {
        const auto pc = static_cast<uint16_t>(h.pc);
        const uint8_t d = read_byte(h, static_cast<uint16_t>(pc - 2));
        const uint8_t op = read_byte(h, static_cast<uint16_t>(pc - 1));
        std::printf("Unrecognized instruction: %s CB %X %X at PC=%hX\n", prefix_name<X>,
                    static_cast<unsigned>(d), static_cast<unsigned>(op),
                    static_cast<unsigned short>(pc - 4));
    }
    return h;
}

// DD CB d op / FD CB d op, entered with PC on d. op is dispatched by a switch of
// the group's own, so that the address lives in this handler alone. (Through a
// table of labels like the other groups, it had to outlive the dispatch that all
// handlers share, and went to memory: BIT b,(IX+d) ran three times slower.)
template <Index X>
CPU_INLINE void index_bit_group(HotRegs& h) {
    const uint16_t d_op = fetch_word(h);  // d, then op
    const auto d = static_cast<int8_t>(d_op & 0xFF);
    const auto addr = static_cast<uint16_t>(index_pair<X>().word() + d);
    switch (d_op >> 8) {
#define INDEX_BIT_CASE(N)                                                              \
    case N:                                                                            \
        if constexpr (index_bit_handler(N) != 0) index_bit_exec<index_bit_handler(N)>(h, addr); \
        else h = index_bit_undefined<X>(h);                                            \
        break;
        EACH_BYTE(INDEX_BIT_CASE)
#undef INDEX_BIT_CASE
    }
}
