// The ED group: I/O through C, 16-bit ADC/SBC and loads, NEG, RETN/RETI, the
// interrupt modes, I and R transfers, RRD/RLD and the block instructions
// (block_ops.h). Two second bytes are our own: ED ED hands the second 0xED back to
// the run loop, and ED FE calls the board's patch_hook (the run loop does that
// call, around which it writes its locals back). Every other second byte, the
// Z80's mirror encodings of NEG, RETN and IM among them, is skipped as a two-byte
// no-op. A handler is entered with PC past the second byte.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cpu/block_ops.h"
#include "cpu/operands.h"
#include "cpu/rules.h"

constexpr bool ed_defined(unsigned op) {
    const unsigned y = (op >> 3) & 7, z = op & 7;
    if (op >= 0x40 && op <= 0x7F) {
        switch (z) {
            case 0: case 2: case 3: return true;
            case 1: return y != 6;  // 0x71 outputs nothing
            case 4: return op == 0x44;
            case 5: return op == 0x45 || op == 0x4D;
            case 6: return op == 0x46 || op == 0x56 || op == 0x5E;
            default: return y < 6;
        }
    }
    if (op >= 0xA0 && op <= 0xBF) return z < 4 && y >= 4;
    return op == 0xED || op == 0xFE;
}

[[gnu::noinline, gnu::cold]] inline HotRegs ed_undefined(HotRegs h) {
    if (trap_bad_opcodes) {
        const auto pc = static_cast<uint16_t>(h.pc);
        const uint8_t op = read_byte(h, static_cast<uint16_t>(pc - 1));
        std::printf("Unrecognized instruction: ED %X at PC=%hX\n", static_cast<unsigned>(op),
                    static_cast<unsigned short>(pc - 2));
    }
    return h;
}

// LD A,I and LD A,R: P/V shows IFF1.
CPU_INLINE void load_a_special(HotRegs& h, uint8_t v) {
    h.a = v;
    h.f = static_cast<uint8_t>((h.f & C_FLAG) | zs_table[v] | ((live_regs.IFF & IFF1) ? PV_FLAG : 0));
}

// Every defined second byte but 0xFE, which the run loop carries out itself.
template <unsigned op>
CPU_INLINE void ed_exec(HotRegs& h) {
    static_assert(ed_defined(op) && op != 0xFE);
    constexpr unsigned y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    CpuRegisters& R = live_regs;
    uint8_t& A = h.a;
    uint8_t& F = h.f;

    if constexpr (op == 0xED) {
        // The second 0xED is fetched again by the run loop as the next opcode, and
        // the first costs no count.
        h.pc -= 1;
        h.countdown = static_cast<int32_t>(static_cast<uint32_t>(h.countdown) + 1u);
    } else if constexpr (op >= 0xA0) {  // block instructions
        constexpr bool up = (y & 1) == 0, repeat = y >= 6;
        if constexpr (z == 0) h = block_ld<up, repeat>(h);
        else if constexpr (z == 1) h = block_cp<up, repeat>(h);
        else h = block_io<z == 2, up, repeat>(h);
    } else if constexpr (z == 0) {  // IN r,(C); IN (C) sets flags only
        const uint8_t v = read_port(h, R.BC.lo);
        if constexpr (y != 6) reg8<y>(h) = v;
        F = static_cast<uint8_t>((F & C_FLAG) | pzs_table[v]);
    } else if constexpr (z == 1) {  // OUT (C),r
        write_port(h, R.BC.lo, reg8<y>(h));
    } else if constexpr (z == 2) {
        if constexpr (q == 0) sbc16(h, pair_sp<p>().word());
        else adc16(h, pair_sp<p>().word());
    } else if constexpr (z == 3) {
        const uint16_t nn = fetch_word(h);
        if constexpr (q == 0) mem_write_word(h, nn, pair_sp<p>().word());
        else pair_sp<p>().set(mem_read_word(h, nn));
    } else if constexpr (op == 0x44) {  // NEG
        A = sub8(h, 0, A, 0);
    } else if constexpr (op == 0x45) {  // RETN
        R.IFF = static_cast<uint8_t>((R.IFF & ~IFF1) | ((R.IFF & IFF2) ? IFF1 : 0));
        go_to(h, pop_word(h));
    } else if constexpr (op == 0x4D) {  // RETI
        go_to(h, pop_word(h));
    } else if constexpr (z == 6) {  // IM 0 / IM 1 / IM 2
        uint8_t iff = static_cast<uint8_t>(R.IFF & ~(IM1 | IM2));
        if constexpr (op == 0x56) iff |= IM1;
        else if constexpr (op == 0x5E) iff |= IM2;
        R.IFF = iff;
    } else if constexpr (op == 0x47) {
        R.I = A;
    } else if constexpr (op == 0x4F) {
        // LD R,A: there is no R register.
    } else if constexpr (op == 0x57) {
        load_a_special(h, R.I);
    } else if constexpr (op == 0x5F) {
        // LD A,R: the negated low byte of the period's countdown rises by one per
        // instruction.
        load_a_special(h, static_cast<uint8_t>(0u - static_cast<uint8_t>(h.period_countdown())));
    } else {  // 0x67 RRD, 0x6F RLD: the byte at HL rotated through the low digit of A
        static_assert(op == 0x67 || op == 0x6F);
        modify_byte(h, R.HL.word(), [](HotRegs& hr, uint8_t v) {
            const uint8_t a = hr.a;
            uint8_t to_memory;
            if constexpr (op == 0x67) {
                to_memory = static_cast<uint8_t>((v >> 4) | ((a & 0x0F) << 4));
                hr.a = static_cast<uint8_t>((a & 0xF0) | (v & 0x0F));
            } else {
                to_memory = static_cast<uint8_t>(((v << 4) & 0xF0) | (a & 0x0F));
                hr.a = static_cast<uint8_t>((a & 0xF0) | (v >> 4));
            }
            hr.f = static_cast<uint8_t>((hr.f & C_FLAG) | pzs_table[hr.a]);
            return to_memory;
        });
    }
}
