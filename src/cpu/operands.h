// Registers and memory operands chosen by the opcode's fields, resolved at compile
// time. Each handler is instantiated for its opcode value, so every choice below
// folds into a fixed place: a local of the run loop (A) or a field of live_regs.
//
// Under a DD or FD prefix the base instructions run with HL, H, L and (HL)
// replaced by IX/IY, its halves and (IX+d)/(IY+d): the Index parameter says which.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "cpu/hot_regs.h"
#include "cpu/rules.h"

enum class Index : uint8_t { HL, IX, IY };

template <Index X>
CPU_INLINE RegPair& index_pair() {
    if constexpr (X == Index::HL) return live_regs.HL;
    else if constexpr (X == Index::IX) return live_regs.IX;
    else return live_regs.IY;
}

// The 8-bit register of field code 0..7: B C D E H L (HL) A. Code 6 is the memory
// operand and is the caller's business. With an index register, H and L are its
// halves.
template <unsigned code, Index X = Index::HL>
CPU_INLINE uint8_t& reg8(HotRegs& h) {
    static_assert(code < 8 && code != 6);
    if constexpr (code == 0) return live_regs.BC.hi;
    else if constexpr (code == 1) return live_regs.BC.lo;
    else if constexpr (code == 2) return live_regs.DE.hi;
    else if constexpr (code == 3) return live_regs.DE.lo;
    else if constexpr (code == 4) return index_pair<X>().hi;
    else if constexpr (code == 5) return index_pair<X>().lo;
    else return h.a;
}

// The pair of field code 0..3 for loads and 16-bit arithmetic: BC DE HL SP. (For
// PUSH and POP code 3 is AF, which the run loop keeps as two locals.)
template <unsigned p, Index X = Index::HL>
CPU_INLINE RegPair& pair_sp() {
    static_assert(p < 4);
    if constexpr (p == 0) return live_regs.BC;
    else if constexpr (p == 1) return live_regs.DE;
    else if constexpr (p == 2) return index_pair<X>();
    else return live_regs.SP;
}

CPU_INLINE uint16_t af_word(const HotRegs& h) { return static_cast<uint16_t>((h.a << 8) | h.f); }
CPU_INLINE void set_af(HotRegs& h, uint16_t v) {
    h.a = static_cast<uint8_t>(v >> 8);
    h.f = static_cast<uint8_t>(v);
}

// Address of the memory operand: HL, or X + d with the signed displacement d
// fetched here, right after the opcode.
template <Index X>
CPU_INLINE uint16_t mem_operand_addr(HotRegs& h) {
    if constexpr (X == Index::HL) {
        return live_regs.HL.word();
    } else {
        const int8_t d = fetch_displacement(h);
        return static_cast<uint16_t>(index_pair<X>().word() + d);
    }
}

// Console word of a prefix for the "Unrecognized instruction" lines.
template <Index X>
inline constexpr const char* prefix_name = X == Index::IX ? "DD" : "FD";
