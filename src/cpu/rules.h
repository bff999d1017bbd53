// The shared rules of the core: operand fetches, stack transfers, condition tests
// and every arithmetic and flag rule the opcode groups use. PC, A and F are the run
// loop's locals (hot_regs.h), the other registers live_regs'; memory is reached
// through memory_access.h, one hook call per byte of any page that is not
// published, 16-bit values low byte first. Bits 0x20 and 0x08 of F are never
// produced: a rule that builds F anew leaves them 0, a rule that masks F keeps them.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cpu/cpu.h"
#include "cpu/flag_tables.h"
#include "cpu/hot_regs.h"
#include "cpu/memory_access.h"

CPU_INLINE unsigned carry(const HotRegs& h) { return h.f & C_FLAG; }

// ---- operands and stack -----------------------------------------------------

// PC on the first byte of a page: come there by a fetch (0x10000 after 0xFFFF, which
// is 0) or by a jump. The page is looked up in line, as a loop that jumps back to a
// page's start (LDIR's test loop at 0x0000) does it every pass.
CPU_INLINE void enter_code_page(HotRegs& h) {
    h.pc &= 0xFFFF;
    code_page = memory_pages.read.biased(static_cast<uint16_t>(h.pc));
}

// A fetch from a page not published: the hook's byte, after which the page is
// looked up again (the hook may have published it).
[[gnu::noinline, gnu::cold]] inline HookByte fetch_by_hook(HotRegs h) {
    const auto pc = static_cast<uint16_t>(h.pc);
    const unsigned v = mem_read(pc);
    code_page = memory_pages.read.biased(pc);
    h.pc = pc + 1u;
    return {h, v};
}

// The byte at PC as a Byte: unsigned for an opcode (widened for the index of a
// dispatch table), int8_t for a displacement (read sign-extended).
template <typename Byte>
CPU_INLINE Byte fetch_as(HotRegs& h) {
    if ((h.pc & page_offset_mask) == 0) [[unlikely]] enter_code_page(h);
    if (code_page) [[likely]] {
        const Byte b = *reinterpret_cast<const std::conditional_t<std::is_signed_v<Byte>, int8_t, uint8_t>*>(
            memory_pages.read.byte_at(code_page, h.pc));
        h.pc += 1;
        return b;
    }
    const HookByte r = fetch_by_hook(h);
    h = r.h;
    return static_cast<Byte>(r.value);
}

CPU_INLINE unsigned fetch_opcode(HotRegs& h) { return fetch_as<unsigned>(h); }
CPU_INLINE uint8_t fetch_byte(HotRegs& h) { return fetch_as<uint8_t>(h); }
CPU_INLINE int8_t fetch_displacement(HotRegs& h) { return fetch_as<int8_t>(h); }

// The low byte first, then the high byte.
CPU_INLINE uint16_t fetch_word(HotRegs& h) {
    if ((h.pc & page_offset_mask) == 0) [[unlikely]] enter_code_page(h);
    if (code_page && (h.pc & page_offset_mask) != page_offset_mask) [[likely]] {
        const uint8_t* b = memory_pages.read.byte_at(code_page, h.pc);
        h.pc += 2;
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    const uint8_t lo = fetch_byte(h);
    const uint8_t hi = fetch_byte(h);
    return static_cast<uint16_t>(lo | (hi << 8));
}

// PC moved by an instruction other than by its fetches: to a jump's target, or
// past an operand not read. to may lie outside 0..0xFFFF (PC + e below 0, or
// past 0xFFFF). On the page of the byte last fetched, code stays as it is;
// elsewhere the page is looked up.
CPU_INLINE void go_to(HotRegs& h, uint64_t to) {
    if ((((h.pc - 1) ^ to) >> memory_page_bits) == 0) [[likely]] {
        h.pc = to;
    } else {
        h.pc = to & 0xFFFF;
        code_page = HotRegs::code_entry(h.pc);
    }
}

CPU_INLINE uint16_t mem_read_word(HotRegs& h, uint16_t addr) { return read_word(h, addr); }

CPU_INLINE void mem_write_word(HotRegs& h, uint16_t addr, uint16_t value) { write_word<false>(h, addr, value); }

// High byte first, to SP - 1; then the low byte to SP - 2.
CPU_INLINE void push_word(HotRegs& h, uint16_t value) {
    const auto sp = static_cast<uint16_t>(live_regs.SP.word() - 2);
    write_word<true>(h, sp, value);
    live_regs.SP.set(sp);
}

CPU_INLINE uint16_t pop_word(HotRegs& h) {
    const uint16_t sp = live_regs.SP.word();
    const uint16_t w = read_word(h, sp);
    live_regs.SP.set(static_cast<uint16_t>(sp + 2));
    return w;
}

// The eight conditions by their 3-bit code: NZ Z NC C PO PE P M.
template <unsigned cc>
CPU_INLINE bool cond_holds(const HotRegs& h) {
    static_assert(cc < 8);
    constexpr uint8_t mask = (cc < 2) ? Z_FLAG : (cc < 4) ? C_FLAG : (cc < 6) ? PV_FLAG : S_FLAG;
    const bool set = (h.f & mask) != 0;
    return (cc & 1) ? set : !set;
}

// ---- 8-bit arithmetic -------------------------------------------------------

// a + v + c: result, with F built anew: S and Z from the result, H, P/V and C
// from the carries (carry_flags).
CPU_INLINE uint8_t add8(HotRegs& h, uint8_t a, uint8_t v, unsigned c) {
    const unsigned sum = a + v + c;
    const uint8_t r = static_cast<uint8_t>(sum);
    h.f = static_cast<uint8_t>(zs_table[r] | carry_flags[(a ^ v ^ sum) >> 4]);
    return r;
}

// a - v - c: result, with F built anew as for add8 (borrows for carries), N set.
CPU_INLINE uint8_t sub8(HotRegs& h, uint8_t a, uint8_t v, unsigned c) {
    const unsigned diff = (a - v - c) & 0x1FF;
    const uint8_t r = static_cast<uint8_t>(diff);
    h.f = static_cast<uint8_t>(zs_table[r] | carry_flags[(a ^ v ^ diff) >> 4] | N_FLAG);
    return r;
}

CPU_INLINE void alu_add(HotRegs& h, uint8_t v) { h.a = add8(h, h.a, v, 0); }
CPU_INLINE void alu_adc(HotRegs& h, uint8_t v) { h.a = add8(h, h.a, v, carry(h)); }
CPU_INLINE void alu_sub(HotRegs& h, uint8_t v) { h.a = sub8(h, h.a, v, 0); }
CPU_INLINE void alu_sbc(HotRegs& h, uint8_t v) { h.a = sub8(h, h.a, v, carry(h)); }
CPU_INLINE void alu_cp(HotRegs& h, uint8_t v) { sub8(h, h.a, v, 0); }

CPU_INLINE void alu_and(HotRegs& h, uint8_t v) {
    h.a &= v;
    h.f = pzs_table[h.a] | H_FLAG;
}

CPU_INLINE void alu_xor(HotRegs& h, uint8_t v) {
    h.a ^= v;
    h.f = pzs_table[h.a];
}

CPU_INLINE void alu_or(HotRegs& h, uint8_t v) {
    h.a |= v;
    h.f = pzs_table[h.a];
}

// The eight accumulator rules by their 3-bit code: ADD ADC SUB SBC AND XOR OR CP.
template <unsigned y>
CPU_INLINE void alu_op(HotRegs& h, uint8_t v) {
    static_assert(y < 8);
    if constexpr (y == 0) alu_add(h, v);
    else if constexpr (y == 1) alu_adc(h, v);
    else if constexpr (y == 2) alu_sub(h, v);
    else if constexpr (y == 3) alu_sbc(h, v);
    else if constexpr (y == 4) alu_and(h, v);
    else if constexpr (y == 5) alu_xor(h, v);
    else if constexpr (y == 6) alu_or(h, v);
    else alu_cp(h, v);
}

// INC and DEC of one byte keep C and build the rest of F anew.
CPU_INLINE uint8_t inc8(HotRegs& h, uint8_t x) {
    const auto r = static_cast<uint8_t>(x + 1);
    h.f = static_cast<uint8_t>(carry(h) | inc_flags[r]);
    return r;
}

CPU_INLINE uint8_t dec8(HotRegs& h, uint8_t x) {
    const auto r = static_cast<uint8_t>(x - 1);
    h.f = static_cast<uint8_t>(carry(h) | dec_flags[r]);
    return r;
}

// ---- 16-bit arithmetic ------------------------------------------------------

// ADD HL/IX/IY,rr: H from bit 11, C from bit 15, N cleared, the rest of F kept.
CPU_INLINE uint16_t add16(HotRegs& h, uint16_t d, uint16_t s) {
    const unsigned sum = d + s;
    const uint16_t r = static_cast<uint16_t>(sum);
    h.f = static_cast<uint8_t>((h.f & 0xEC) | (((d ^ s ^ r) >> 8) & H_FLAG) | (sum >> 16));
    return r;
}

// ADC HL,rr: F built anew from the 16-bit result.
CPU_INLINE void adc16(HotRegs& h, uint16_t v) {
    const uint16_t hl = live_regs.HL.word();
    const unsigned sum = hl + v + carry(h);
    const uint16_t r = static_cast<uint16_t>(sum);
    h.f = static_cast<uint8_t>(((r >> 8) & S_FLAG) | (r == 0 ? Z_FLAG : 0) |
                                   (((hl ^ v ^ r) >> 8) & H_FLAG) |
                                   (((hl ^ r) & (v ^ r) & 0x8000) >> 13) | (sum >> 16));
    live_regs.HL.set(r);
}

// SBC HL,rr: F built anew from the 16-bit result, N set.
CPU_INLINE void sbc16(HotRegs& h, uint16_t v) {
    const uint16_t hl = live_regs.HL.word();
    const int diff = hl - v - static_cast<int>(carry(h));
    const uint16_t r = static_cast<uint16_t>(diff);
    h.f = static_cast<uint8_t>(((r >> 8) & S_FLAG) | (r == 0 ? Z_FLAG : 0) |
                                   (((hl ^ v ^ r) >> 8) & H_FLAG) |
                                   (((hl ^ v) & (hl ^ r) & 0x8000) >> 13) | N_FLAG |
                                   (diff < 0 ? C_FLAG : 0));
    live_regs.HL.set(r);
}

// ---- accumulator specials ---------------------------------------------------

// DAA: a correction byte chosen by N, C, H and the digits of A; H always ends 0.
// Branches rather than a table of results: a table's load would sit on the path of A.
CPU_INLINE void daa_adjust(HotRegs& h) {
    const uint8_t a = h.a;
    const uint8_t f = h.f;
    const bool c = f & C_FLAG, half = f & H_FLAG;
    const unsigned lo = a & 0x0F;
    uint8_t add;
    bool new_c;
    if (f & N_FLAG) {
        add = static_cast<uint8_t>((c ? 0xA0 : 0x00) + (half ? 0xFA : 0x00));
        new_c = c;
    } else if (c) {
        add = (half || lo > 9) ? 0x66 : 0x60;
        new_c = true;
    } else if (half) {
        new_c = a > 0x9F;
        add = new_c ? 0x66 : 0x06;
    } else if (lo <= 9) {
        new_c = a > 0x9F;
        add = new_c ? 0x60 : 0x00;
    } else {
        new_c = a > 0x8F;
        add = new_c ? 0x66 : 0x06;
    }
    const auto r = static_cast<uint8_t>(a + add);
    h.a = r;
    h.f = static_cast<uint8_t>((new_c ? C_FLAG : 0) | parity_table[r] | (f & N_FLAG) | zs_table[r]);
}

// ---- shifts, rotates and bit tests ------------------------------------------

// The eight shift/rotate operations by their 3-bit code:
// RLC RRC RL RR SLA SRA SLL SRL. F = S, Z and parity of the result, C the bit
// shifted out; H, N and bits 0x20/0x08 cleared.
template <unsigned y>
CPU_INLINE uint8_t rot_shift(HotRegs& h, uint8_t x) {
    static_assert(y < 8);
    const unsigned c = carry(h);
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
    h.f = static_cast<uint8_t>(pzs_table[result] | k);
    return result;
}

// BIT y: Z is the inverse of the bit, H set, N cleared, the rest of F kept.
template <unsigned y>
CPU_INLINE void bit_test(HotRegs& h, uint8_t x) {
    static_assert(y < 8);
    h.f = static_cast<uint8_t>((h.f & 0xBD) | H_FLAG | ((x & (1u << y)) ? 0 : Z_FLAG));
}

// ---- block instructions -----------------------------------------------------

// LDIR/LDDR and INIR/INDR/OTIR/OTDR are charged n counts up front, n the value of
// BC or B before the loop (so a start value of 0 charges 0, though the loop then
// runs 65536 or 256 times); the tail adds the usual one. CPIR and CPDR are not
// charged. The charge never takes the period's countdown below 1, so the end of a
// period is never skipped; a call of the host that it passes comes at this
// instruction's end instead (run_place.h).
CPU_INLINE void block_charge(HotRegs& h, int32_t n) {
    int32_t left = h.period_countdown();
    left = left <= n ? 1 : left - n;
    h.countdown = left - run_place.stop_to_period;
    if (h.countdown < 0) {
        run_place.host_call = run_place.next_stop = run_place.period_end - static_cast<uint64_t>(left);
        run_place.stop_to_period = left;
        h.countdown = 0;
    }
}
