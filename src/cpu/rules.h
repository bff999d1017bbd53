// The shared rules of the core: operand fetches, stack transfers, condition tests
// and every arithmetic and flag rule the opcode groups use. All work on live_regs
// and reach memory only through the board hooks, one call per byte, 16-bit values
// low byte first. Bits 0x20 and 0x08 of F are never produced: a rule that builds F
// anew leaves them 0, a rule that masks F keeps them.
#pragma once

#include <cstdint>

#include "board/board_hooks.h"
#include "cpu/cpu.h"
#include "cpu/flag_tables.h"

inline uint8_t& reg_A() { return live_regs.AF.hi; }
inline uint8_t& reg_F() { return live_regs.AF.lo; }
inline unsigned carry() { return live_regs.AF.lo & C_FLAG; }

// ---- operands and stack -----------------------------------------------------

inline uint8_t fetch_byte() {
    const uint16_t pc = live_regs.PC.word();
    const uint8_t b = mem_read(pc);
    live_regs.PC.set(static_cast<uint16_t>(pc + 1));
    return b;
}

// Handlers are entered with PC still on the first byte of their instruction: the
// run loop and the group dispatchers read the opcode bytes without moving PC, and
// the handler steps past them before it fetches its operands. PC is so stored once
// per instruction, which keeps the host from waiting on PC's round trip through
// memory between the loop, the dispatcher and the handler. Nothing outside the core
// looks at PC in the middle of an instruction.
inline uint8_t peek_opcode(unsigned offset) {
    return mem_read(static_cast<uint16_t>(live_regs.PC.word() + offset));
}

template <unsigned bytes>
inline void pass_opcode() {
    live_regs.PC.set(static_cast<uint16_t>(live_regs.PC.word() + bytes));
}

inline uint16_t fetch_word() {
    const uint8_t lo = fetch_byte();
    const uint8_t hi = fetch_byte();
    return static_cast<uint16_t>(lo | (hi << 8));
}

inline uint16_t mem_read_word(uint16_t addr) {
    const uint8_t lo = mem_read(addr);
    const uint8_t hi = mem_read(static_cast<uint16_t>(addr + 1));
    return static_cast<uint16_t>(lo | (hi << 8));
}

inline void mem_write_word(uint16_t addr, uint16_t value) {
    mem_write(addr, static_cast<uint8_t>(value));
    mem_write(static_cast<uint16_t>(addr + 1), static_cast<uint8_t>(value >> 8));
}

// High byte first, to SP - 1; then the low byte to SP - 2.
inline void push_word(uint16_t value) {
    const uint16_t sp = live_regs.SP.word();
    mem_write(static_cast<uint16_t>(sp - 1), static_cast<uint8_t>(value >> 8));
    mem_write(static_cast<uint16_t>(sp - 2), static_cast<uint8_t>(value));
    live_regs.SP.set(static_cast<uint16_t>(sp - 2));
}

inline uint16_t pop_word() {
    const uint16_t sp = live_regs.SP.word();
    const uint8_t lo = mem_read(sp);
    const uint8_t hi = mem_read(static_cast<uint16_t>(sp + 1));
    live_regs.SP.set(static_cast<uint16_t>(sp + 2));
    return static_cast<uint16_t>(lo | (hi << 8));
}

// The eight conditions by their 3-bit code: NZ Z NC C PO PE P M.
template <unsigned cc>
inline bool cond_holds() {
    static_assert(cc < 8);
    constexpr uint8_t mask = (cc < 2) ? Z_FLAG : (cc < 4) ? C_FLAG : (cc < 6) ? PV_FLAG : S_FLAG;
    const bool set = (live_regs.AF.lo & mask) != 0;
    return (cc & 1) ? set : !set;
}

// ---- 8-bit arithmetic -------------------------------------------------------

// a + v + c: result, with F built anew. Overflow when both operands share a sign
// that the result does not have.
inline uint8_t add8(uint8_t a, uint8_t v, unsigned c) {
    const unsigned sum = a + v + c;
    const uint8_t r = static_cast<uint8_t>(sum);
    reg_F() = static_cast<uint8_t>(zs_table[r] | ((a ^ v ^ r) & H_FLAG) |
                                   (((a ^ r) & (v ^ r) & 0x80) >> 5) | (sum >> 8));
    return r;
}

// a - v - c: result, with F built anew. Overflow when the operands differ in sign
// and the result's sign differs from a's.
inline uint8_t sub8(uint8_t a, uint8_t v, unsigned c) {
    const int diff = a - v - static_cast<int>(c);
    const uint8_t r = static_cast<uint8_t>(diff);
    reg_F() = static_cast<uint8_t>(zs_table[r] | ((a ^ v ^ r) & H_FLAG) |
                                   (((a ^ v) & (a ^ r) & 0x80) >> 5) | N_FLAG |
                                   (diff < 0 ? C_FLAG : 0));
    return r;
}

inline void alu_add(uint8_t v) { reg_A() = add8(reg_A(), v, 0); }
inline void alu_adc(uint8_t v) { reg_A() = add8(reg_A(), v, carry()); }
inline void alu_sub(uint8_t v) { reg_A() = sub8(reg_A(), v, 0); }
inline void alu_sbc(uint8_t v) { reg_A() = sub8(reg_A(), v, carry()); }
inline void alu_cp(uint8_t v) { sub8(reg_A(), v, 0); }

inline void alu_and(uint8_t v) {
    const uint8_t r = reg_A() & v;
    reg_A() = r;
    reg_F() = pzs_table[r] | H_FLAG;
}

inline void alu_xor(uint8_t v) {
    const uint8_t r = reg_A() ^ v;
    reg_A() = r;
    reg_F() = pzs_table[r];
}

inline void alu_or(uint8_t v) {
    const uint8_t r = reg_A() | v;
    reg_A() = r;
    reg_F() = pzs_table[r];
}

// The eight accumulator rules by their 3-bit code: ADD ADC SUB SBC AND XOR OR CP.
template <unsigned y>
inline void alu_op(uint8_t v) {
    static_assert(y < 8);
    if constexpr (y == 0) alu_add(v);
    else if constexpr (y == 1) alu_adc(v);
    else if constexpr (y == 2) alu_sub(v);
    else if constexpr (y == 3) alu_sbc(v);
    else if constexpr (y == 4) alu_and(v);
    else if constexpr (y == 5) alu_xor(v);
    else if constexpr (y == 6) alu_or(v);
    else alu_cp(v);
}

// INC and DEC of one byte keep C and build the rest of F anew.
inline uint8_t inc8(uint8_t x) {
    const uint8_t r = static_cast<uint8_t>(x + 1);
    reg_F() = static_cast<uint8_t>(carry() | zs_table[r] | (r == 0x80 ? PV_FLAG : 0) |
                                   ((r & 0x0F) == 0 ? H_FLAG : 0));
    return r;
}

inline uint8_t dec8(uint8_t x) {
    const uint8_t r = static_cast<uint8_t>(x - 1);
    reg_F() = static_cast<uint8_t>(carry() | zs_table[r] | N_FLAG | (r == 0x7F ? PV_FLAG : 0) |
                                   ((r & 0x0F) == 0x0F ? H_FLAG : 0));
    return r;
}

// ---- 16-bit arithmetic ------------------------------------------------------

// ADD HL/IX/IY,rr: H from bit 11, C from bit 15, N cleared, the rest of F kept.
inline uint16_t add16(uint16_t d, uint16_t s) {
    const unsigned sum = d + s;
    const uint16_t r = static_cast<uint16_t>(sum);
    reg_F() = static_cast<uint8_t>((reg_F() & 0xEC) | (((d ^ s ^ r) >> 8) & H_FLAG) | (sum >> 16));
    return r;
}

// ADC HL,rr: F built anew from the 16-bit result.
inline void adc16(uint16_t v) {
    const uint16_t hl = live_regs.HL.word();
    const unsigned sum = hl + v + carry();
    const uint16_t r = static_cast<uint16_t>(sum);
    reg_F() = static_cast<uint8_t>(((r >> 8) & S_FLAG) | (r == 0 ? Z_FLAG : 0) |
                                   (((hl ^ v ^ r) >> 8) & H_FLAG) |
                                   (((hl ^ r) & (v ^ r) & 0x8000) >> 13) | (sum >> 16));
    live_regs.HL.set(r);
}

// SBC HL,rr: F built anew from the 16-bit result, N set.
inline void sbc16(uint16_t v) {
    const uint16_t hl = live_regs.HL.word();
    const int diff = hl - v - static_cast<int>(carry());
    const uint16_t r = static_cast<uint16_t>(diff);
    reg_F() = static_cast<uint8_t>(((r >> 8) & S_FLAG) | (r == 0 ? Z_FLAG : 0) |
                                   (((hl ^ v ^ r) >> 8) & H_FLAG) |
                                   (((hl ^ v) & (hl ^ r) & 0x8000) >> 13) | N_FLAG |
                                   (diff < 0 ? C_FLAG : 0));
    live_regs.HL.set(r);
}

// ---- accumulator specials ---------------------------------------------------

// DAA: a correction byte chosen by N, C, H and the digits of A; H always ends 0.
inline void daa_adjust() {
    const uint8_t a = reg_A();
    const uint8_t f = reg_F();
    const bool c = f & C_FLAG, h = f & H_FLAG;
    const unsigned lo = a & 0x0F;
    uint8_t add;
    bool new_c;
    if (f & N_FLAG) {
        add = static_cast<uint8_t>((c ? 0xA0 : 0x00) + (h ? 0xFA : 0x00));
        new_c = c;
    } else if (c) {
        add = (h || lo > 9) ? 0x66 : 0x60;
        new_c = true;
    } else if (h) {
        new_c = a > 0x9F;
        add = new_c ? 0x66 : 0x06;
    } else if (lo <= 9) {
        new_c = a > 0x9F;
        add = new_c ? 0x60 : 0x00;
    } else {
        new_c = a > 0x8F;
        add = new_c ? 0x66 : 0x06;
    }
    const uint8_t r = static_cast<uint8_t>(a + add);
    reg_A() = r;
    reg_F() = static_cast<uint8_t>((new_c ? C_FLAG : 0) | parity_table[r] | (f & N_FLAG) | zs_table[r]);
}

// ---- shifts, rotates and bit tests ------------------------------------------

// The eight shift/rotate operations by their 3-bit code:
// RLC RRC RL RR SLA SRA SLL SRL. F = S, Z and parity of the result, C the bit
// shifted out; H, N and bits 0x20/0x08 cleared.
template <unsigned y>
inline uint8_t rot_shift(uint8_t x) {
    static_assert(y < 8);
    const unsigned c = carry();
    unsigned r, k;
    if constexpr (y == 0) r = (x << 1) | (x >> 7), k = x >> 7;
    else if constexpr (y == 1) r = (x >> 1) | ((x & 1u) << 7), k = x & 1u;
    else if constexpr (y == 2) r = (x << 1) | c, k = x >> 7;
    else if constexpr (y == 3) r = (x >> 1) | (c << 7), k = x & 1u;
    else if constexpr (y == 4) r = x << 1, k = x >> 7;
    else if constexpr (y == 5) r = (x >> 1) | (x & 0x80u), k = x & 1u;
    else if constexpr (y == 6) r = (x << 1) | 1u, k = x >> 7;
    else r = x >> 1, k = x & 1u;
    const uint8_t result = static_cast<uint8_t>(r);
    reg_F() = static_cast<uint8_t>(pzs_table[result] | k);
    return result;
}

// BIT y: Z is the inverse of the bit, H set, N cleared, the rest of F kept.
template <unsigned y>
inline void bit_test(uint8_t x) {
    static_assert(y < 8);
    reg_F() = static_cast<uint8_t>((reg_F() & 0xBD) | H_FLAG | ((x & (1u << y)) ? 0 : Z_FLAG));
}

// ---- block instructions -----------------------------------------------------

// A repeated block instruction of n steps is charged n counts up front (the tail
// adds the usual one), never taking the countdown below 1, so the end of a period
// is never skipped.
inline void block_charge(int32_t n) {
    if (instr_countdown <= n) instr_countdown = 1;
    else instr_countdown -= n;
}
