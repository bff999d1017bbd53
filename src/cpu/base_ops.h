// The unprefixed instruction set as one handler template per opcode value, built
// from the opcode's fields (x = bits 7-6, y = bits 5-3, z = bits 2-0, p = y / 2,
// q = y % 2) at compile time. A handler is entered with PC past its opcode.
//
// The index groups reuse it: base_exec<Index::IX, op> is the instruction with HL,
// H, L and (HL) replaced by IX, IXh, IXl and (IX+d). Where the memory operand is
// (X+d), the other register operand keeps the real H or L (LD H,(IX+d)). EX DE,HL
// and EXX always swap HL itself.
#pragma once

#include <cstdint>
#include <utility>

#include "cpu/operands.h"
#include "cpu/rules.h"

// Offered by the run loop to HALT: sleeps until a request is raised when the loop
// idles (tick_budget_periods), the run goes on and nothing is to come at a count
// (a call of the host, a period's tick); returns at once otherwise. It hands the
// locals back (memory_access.h).
HotRegs idle_until_tick(HotRegs h);

// True for the opcodes whose meaning involves HL, H, L or (HL): the ones a DD or
// FD prefix changes. EX DE,HL and EXX are not among them.
constexpr bool names_hl(unsigned op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    auto hl_code = [](unsigned code) { return code == 4 || code == 5 || code == 6; };
    if (x == 1) return op != 0x76 && (hl_code(y) || hl_code(z));
    if (x == 2) return hl_code(z);
    if (x == 0) {
        if (z == 1) return (y >> 1) == 2 || (y & 1);         // LD HL,nn; ADD HL,rr
        if (z == 3) return (y >> 1) == 2;                    // INC HL; DEC HL
        if (z == 2) return y == 4 || y == 5;                 // LD (nn),HL; LD HL,(nn)
        if (z == 4 || z == 5 || z == 6) return hl_code(y);  // INC/DEC/LD r,n
        return false;
    }
    return op == 0xE1 || op == 0xE5 || op == 0xE3 || op == 0xE9 || op == 0xF9;
}

static_assert([] {
    unsigned n = 0;
    for (unsigned op = 0; op < 256; ++op) n += names_hl(op);
    return n;
}() == 85);

CPU_INLINE void jump_relative(HotRegs& h) {
    const int8_t e = fetch_displacement(h);
    go_to(h, h.pc + e);
}

CPU_INLINE void skip_operand(HotRegs& h, unsigned bytes) { go_to(h, h.pc + bytes); }

// The return address is pushed with the target already in PC, so that no value of
// the instruction's own is live across the push (memory_access.h).
CPU_INLINE void call_to(HotRegs& h, uint16_t target) {
    const auto return_to = static_cast<uint16_t>(h.pc);
    go_to(h, target);
    push_word(h, return_to);
}

template <Index X, unsigned op>
CPU_INLINE void base_exec(HotRegs& h) {
    static_assert(op < 256 && op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD,
                  "the prefixes have interpreters of their own");
    constexpr unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    CpuRegisters& R = live_regs;

    if constexpr (op == 0x76) {
        // HALT: with interrupts enabled, stay on this byte until an interrupt entry
        // steps past it; with them disabled it does nothing. Only a tick can end the
        // wait, so the host may sleep until one comes.
        if (R.IFF & IFF1) {
            h.pc -= 1;
            R.IFF |= HALTED;
            h = idle_until_tick(h);
        }
    } else if constexpr (x == 1) {  // LD r,r'
        if constexpr (y == 6) {
            const uint16_t a = mem_operand_addr<X>(h);
            write_byte(h, a, reg8<z>(h));
        } else if constexpr (z == 6) {
            const uint16_t a = mem_operand_addr<X>(h);
            reg8<y>(h) = read_byte(h, a);
        } else {
            reg8<y, X>(h) = reg8<z, X>(h);
        }
    } else if constexpr (x == 2) {  // accumulator rule y with r(z)
        if constexpr (z == 6) alu_op<y>(h, read_byte(h, mem_operand_addr<X>(h)));
        else alu_op<y>(h, reg8<z, X>(h));
    } else if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 0) {
                // NOP
            } else if constexpr (y == 1) {  // EX AF,AF'
                const uint16_t af = af_word(h);
                set_af(h, R.AF_alt.word());
                R.AF_alt.set(af);
            } else if constexpr (y == 2) {  // DJNZ e
                const uint8_t b = static_cast<uint8_t>(R.BC.hi - 1);
                R.BC.hi = b;
                if (b != 0) jump_relative(h);
                else skip_operand(h, 1);
            } else if constexpr (y == 3) {
                jump_relative(h);
            } else {  // JR cc,e for NZ Z NC C
                if (cond_holds<y - 4>(h)) jump_relative(h);
                else skip_operand(h, 1);
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) pair_sp<p, X>().set(fetch_word(h));
            else index_pair<X>().set(add16(h, index_pair<X>().word(), pair_sp<p, X>().word()));
        } else if constexpr (z == 2) {
            if constexpr (op == 0x02) write_byte(h, R.BC.word(), h.a);
            else if constexpr (op == 0x12) write_byte(h, R.DE.word(), h.a);
            else if constexpr (op == 0x0A) h.a = read_byte(h, R.BC.word());
            else if constexpr (op == 0x1A) h.a = read_byte(h, R.DE.word());
            else if constexpr (op == 0x22) mem_write_word(h, fetch_word(h), index_pair<X>().word());
            else if constexpr (op == 0x2A) index_pair<X>().set(mem_read_word(h, fetch_word(h)));
            else if constexpr (op == 0x32) write_byte(h, fetch_word(h), h.a);
            else h.a = read_byte(h, fetch_word(h));  // 0x3A
        } else if constexpr (z == 3) {  // INC rr / DEC rr
            RegPair& rr = pair_sp<p, X>();
            rr.set(static_cast<uint16_t>(rr.word() + (q == 0 ? 1 : 0xFFFF)));
        } else if constexpr (z == 4 || z == 5) {  // INC r / DEC r
            if constexpr (y == 6) {
                modify_byte(h, mem_operand_addr<X>(h),
                            [](HotRegs& hr, uint8_t v) { return z == 4 ? inc8(hr, v) : dec8(hr, v); });
            } else {
                uint8_t& r = reg8<y, X>(h);
                r = z == 4 ? inc8(h, r) : dec8(h, r);
            }
        } else if constexpr (z == 6) {  // LD r,n
            if constexpr (y == 6 && X == Index::HL) {
                const uint8_t n = fetch_byte(h);
                write_byte(h, live_regs.HL.word(), n);
            } else if constexpr (y == 6) {  // d comes before n: both in one fetch
                const uint16_t dn = fetch_word(h);
                const auto d = static_cast<int8_t>(dn & 0xFF);
                write_byte(h, static_cast<uint16_t>(index_pair<X>().word() + d), static_cast<uint8_t>(dn >> 8));
            } else {
                reg8<y, X>(h) = fetch_byte(h);
            }
        } else {  // z == 7: accumulator specials
            uint8_t& A = h.a;
            uint8_t& F = h.f;
            if constexpr (y == 0) {  // RLCA
                const unsigned k = A >> 7;
                A = static_cast<uint8_t>((A << 1) | k);
                F = static_cast<uint8_t>((F & 0xEC) | k);
            } else if constexpr (y == 1) {  // RRCA
                const unsigned k = A & 1u;
                A = static_cast<uint8_t>((A >> 1) | (k << 7));
                F = static_cast<uint8_t>((F & 0xEC) | k);
            } else if constexpr (y == 2) {  // RLA
                const unsigned k = A >> 7;
                A = static_cast<uint8_t>((A << 1) | (F & C_FLAG));
                F = static_cast<uint8_t>((F & 0xEC) | k);
            } else if constexpr (y == 3) {  // RRA
                const unsigned k = A & 1u;
                A = static_cast<uint8_t>((A >> 1) | ((F & C_FLAG) << 7));
                F = static_cast<uint8_t>((F & 0xEC) | k);
            } else if constexpr (y == 4) {
                daa_adjust(h);
            } else if constexpr (y == 5) {  // CPL
                A = static_cast<uint8_t>(A ^ 0xFF);
                F = static_cast<uint8_t>(F | H_FLAG | N_FLAG);
            } else if constexpr (y == 6) {  // SCF
                F = static_cast<uint8_t>((F & 0xED) | C_FLAG);
            } else {  // CCF: H takes the old carry
                const uint8_t old_c = F & C_FLAG;
                F = static_cast<uint8_t>(((F ^ C_FLAG) & 0xED) | (old_c ? H_FLAG : 0));
            }
        }
    } else {  // x == 3
        if constexpr (z == 0) {  // RET cc
            if (cond_holds<y>(h)) go_to(h, pop_word(h));
        } else if constexpr (z == 1) {
            if constexpr (q == 0 && p == 3) set_af(h, pop_word(h));  // POP AF
            else if constexpr (q == 0) pair_sp<p, X>().set(pop_word(h));
            else if constexpr (p == 0) go_to(h, pop_word(h));  // RET
            else if constexpr (p == 1) {                   // EXX
                std::swap(R.BC, R.BC_alt);
                std::swap(R.DE, R.DE_alt);
                std::swap(R.HL, R.HL_alt);
            } else if constexpr (p == 2) go_to(h, index_pair<X>().word());  // JP (HL): no memory read
            else R.SP = index_pair<X>();                                 // LD SP,HL
        } else if constexpr (z == 2) {  // JP cc,nn
            if (cond_holds<y>(h)) go_to(h, fetch_word(h));
            else skip_operand(h, 2);
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {
                go_to(h, fetch_word(h));
            } else if constexpr (y == 2) {  // OUT (n),A: the port is n alone
                const uint8_t n = fetch_byte(h);
                write_port(h, n, h.a);
            } else if constexpr (y == 3) {  // IN A,(n)
                const uint8_t n = fetch_byte(h);
                h.a = read_port(h, n);
            } else if constexpr (y == 4) {  // EX (SP),HL: read, write, read, write
                RegPair& hl = index_pair<X>();
                const uint16_t sp = R.SP.word();
                modify_byte(h, sp, [&hl](HotRegs&, uint8_t v) { return std::exchange(hl.lo, v); });
                modify_byte(h, static_cast<uint16_t>(sp + 1),
                            [&hl](HotRegs&, uint8_t v) { return std::exchange(hl.hi, v); });
            } else if constexpr (y == 5) {
                std::swap(R.DE, R.HL);
            } else if constexpr (y == 6) {
                R.IFF &= static_cast<uint8_t>(~IFF1);  // DI: IFF2 untouched
            } else {
                R.IFF |= IFF1;  // EI: at once, no one-instruction delay
            }
        } else if constexpr (z == 4) {  // CALL cc,nn
            if (cond_holds<y>(h)) call_to(h, fetch_word(h));
            else skip_operand(h, 2);
        } else if constexpr (z == 5) {
            if constexpr (q == 0 && p == 3) push_word(h, af_word(h));  // PUSH AF
            else if constexpr (q == 0) push_word(h, pair_sp<p, X>().word());
            else call_to(h, fetch_word(h));  // CALL nn
        } else if constexpr (z == 6) {
            alu_op<y>(h, fetch_byte(h));
        } else {  // RST 8y
            call_to(h, static_cast<uint16_t>(y * 8));
        }
    }
}
