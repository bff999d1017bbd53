// The ED group's block instructions: LDI/LDD/LDIR/LDDR, CPI/CPD/CPIR/CPDR,
// INI/IND/INIR/INDR and OUTI/OUTD/OTIR/OTDR, the I forms stepping HL (and DE) up,
// the D forms down. The repeating forms loop here with the registers in locals
// (LDIR/LDDR and the I/O forms charged once up front, block_charge in rules.h);
// over published pages a copy or search takes the bytes up to the next page
// boundary at once (memmove, memchr), with the byte loop's result to the byte,
// overlapping copies included (LDIR with DE = HL + 1 fills byte by byte). Calls of
// their own, which take the run loop's locals and hand them back (memory_access.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cpu/memory_access.h"
#include "cpu/rules.h"

CPU_INLINE uint16_t stepped(uint16_t v, bool up) { return static_cast<uint16_t>(up ? v + 1 : v - 1); }

// Steps a repeating block instruction may take at once from HL (and DE): up to the
// nearer page boundary, and no more than BC has left (0 meaning 65536).
template <bool up>
CPU_INLINE unsigned block_run(uint16_t hl, uint16_t bc) {
    const unsigned left = bc == 0 ? 0x10000u : bc;
    return std::min(left, up ? page_room_up(hl) : page_room_down(hl));
}

// n bytes from src to dst in the order of the byte loop: upwards from the given
// bytes for LDIR, downwards from them for LDDR.
template <bool up>
inline void block_copy(uint8_t* dst, const uint8_t* src, unsigned n) {
    const auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    // A destination among the source bytes not yet read repeats them, as the byte
    // loop does; memmove would copy the original bytes instead.
    const bool repeats = up ? (s < d && d < s + n) : (d < s && s < d + n);
    if (repeats) {
        if constexpr (up) {
            for (unsigned i = 0; i < n; ++i) dst[i] = src[i];
        } else {
            for (unsigned i = 0; i < n; ++i) *(dst - i) = *(src - i);
        }
    } else if constexpr (up) {
        std::memmove(dst, src, n);
    } else {
        std::memmove(dst - (n - 1), src - (n - 1), n);
    }
}

// LDI/LDD/LDIR/LDDR
template <bool up, bool repeat>
[[gnu::noinline]] HotRegs block_ld(HotRegs h) {
    CpuRegisters& R = live_regs;
    uint16_t hl = R.HL.word(), de = R.DE.word(), bc = R.BC.word();
    if constexpr (repeat) block_charge(h, bc);
    do {
        if constexpr (repeat) {
            const uint8_t* src = memory_pages.read.at(hl);
            uint8_t* dst = memory_pages.write.at(de);
            if (src && dst) {
                const unsigned n = std::min(block_run<up>(hl, bc), block_run<up>(de, bc));
                block_copy<up>(dst, src, n);
                hl = static_cast<uint16_t>(up ? hl + n : hl - n);
                de = static_cast<uint16_t>(up ? de + n : de - n);
                bc = static_cast<uint16_t>(bc - n);
                continue;
            }
        }
        const uint8_t v = read_byte(h, hl);
        hl = stepped(hl, up);
        write_byte(h, de, v);
        de = stepped(de, up);
        bc = static_cast<uint16_t>(bc - 1);
    } while (repeat && bc != 0);
    R.HL.set(hl);
    R.DE.set(de);
    R.BC.set(bc);
    h.f = static_cast<uint8_t>((h.f & 0xE9) | (bc != 0 ? PV_FLAG : 0));
    return h;
}

// CPI/CPD/CPIR/CPDR: A - (HL) without storing; the repeating forms stop on a match.
template <bool up, bool repeat>
[[gnu::noinline]] HotRegs block_cp(HotRegs h) {
    CpuRegisters& R = live_regs;
    const uint8_t a = h.a;
    uint16_t hl = R.HL.word(), bc = R.BC.word();
    uint8_t v, r;
    do {
        if constexpr (repeat) {
            if (const uint8_t* at = memory_pages.read.at(hl)) {
                // The steps up to and including the first byte equal to A, or all n.
                const unsigned n = block_run<up>(hl, bc);
                const void* match = up ? std::memchr(at, a, n) : memrchr(at - (n - 1), a, n);
                const unsigned steps =
                    match == nullptr ? n
                    : up ? static_cast<unsigned>(static_cast<const uint8_t*>(match) - at) + 1
                         : static_cast<unsigned>(at - static_cast<const uint8_t*>(match)) + 1;
                v = up ? at[steps - 1] : *(at - (steps - 1));
                r = static_cast<uint8_t>(a - v);
                hl = static_cast<uint16_t>(up ? hl + steps : hl - steps);
                bc = static_cast<uint16_t>(bc - steps);
                continue;
            }
        }
        v = read_byte(h, hl);
        hl = stepped(hl, up);
        r = static_cast<uint8_t>(a - v);
        bc = static_cast<uint16_t>(bc - 1);
    } while (repeat && bc != 0 && r != 0);
    R.HL.set(hl);
    R.BC.set(bc);
    h.f = static_cast<uint8_t>((h.f & C_FLAG) | N_FLAG | zs_table[r] | ((a ^ v ^ r) & H_FLAG) |
                               (bc != 0 ? PV_FLAG : 0));
    return h;
}

// INI/IND/INIR/INDR and OUTI/OUTD/OTIR/OTDR: the port is C alone, B counts. Every
// step calls a port hook, so these go byte by byte.
template <bool in, bool up, bool repeat>
[[gnu::noinline]] HotRegs block_io(HotRegs h) {
    CpuRegisters& R = live_regs;
    const uint8_t port = R.BC.lo;
    uint16_t hl = R.HL.word();
    uint8_t b = R.BC.hi;
    if constexpr (repeat) block_charge(h, b);
    do {
        if constexpr (in) {
            const uint8_t v = read_port(h, port);
            write_byte(h, hl, v);
            hl = stepped(hl, up);
        } else {
            const uint8_t v = read_byte(h, hl);
            hl = stepped(hl, up);
            write_port(h, port, v);
        }
        b = static_cast<uint8_t>(b - 1);
    } while (repeat && b != 0);
    R.HL.set(hl);
    R.BC.hi = b;
    h.f = b == 0 ? (Z_FLAG | N_FLAG) : N_FLAG;
    return h;
}
