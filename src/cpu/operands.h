// Registers and memory operands chosen by the opcode's fields, resolved at compile
// time. Each handler is instantiated for its opcode value, so every choice below
// folds into a fixed location in live_regs.
//
// Under a DD or FD prefix the base instructions run with HL, H, L and (HL)
// replaced by IX/IY, its halves and (IX+d)/(IY+d): the Index parameter says which.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"
#include "cpu/rules.h"

enum class Index : uint8_t { HL, IX, IY };

template <Index X>
inline RegPair& index_pair() {
    if constexpr (X == Index::HL) return live_regs.HL;
    else if constexpr (X == Index::IX) return live_regs.IX;
    else return live_regs.IY;
}

// The 8-bit register of field code 0..7: B C D E H L (HL) A. Code 6 is the memory
// operand and is the caller's business. With an index register, H and L are its
// halves.
template <unsigned code, Index X = Index::HL>
inline uint8_t& reg8() {
    static_assert(code < 8 && code != 6);
    if constexpr (code == 0) return live_regs.BC.hi;
    else if constexpr (code == 1) return live_regs.BC.lo;
    else if constexpr (code == 2) return live_regs.DE.hi;
    else if constexpr (code == 3) return live_regs.DE.lo;
    else if constexpr (code == 4) return index_pair<X>().hi;
    else if constexpr (code == 5) return index_pair<X>().lo;
    else return live_regs.AF.hi;
}

// The pair of field code 0..3 for loads and 16-bit arithmetic: BC DE HL SP.
template <unsigned p, Index X = Index::HL>
inline RegPair& pair_sp() {
    static_assert(p < 4);
    if constexpr (p == 0) return live_regs.BC;
    else if constexpr (p == 1) return live_regs.DE;
    else if constexpr (p == 2) return index_pair<X>();
    else return live_regs.SP;
}

// The pair of field code 0..3 for PUSH and POP: BC DE HL AF.
template <unsigned p, Index X = Index::HL>
inline RegPair& pair_af() {
    static_assert(p < 4);
    if constexpr (p == 3) return live_regs.AF;
    else return pair_sp<p, X>();
}

// Address of the memory operand: HL, or X + d with the signed displacement d
// fetched here, right after the opcode.
template <Index X>
inline uint16_t mem_operand_addr() {
    if constexpr (X == Index::HL) {
        return live_regs.HL.word();
    } else {
        const auto d = static_cast<int8_t>(fetch_byte());
        return static_cast<uint16_t>(index_pair<X>().word() + d);
    }
}

// Console word of a prefix for the "Unrecognized instruction" lines.
template <Index X>
inline constexpr const char* prefix_name = X == Index::IX ? "DD" : "FD";
