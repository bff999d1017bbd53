// The DD and FD groups: one handler set, instantiated for IX and for IY. The bytes
// whose base instruction names HL, H, L or (HL) (names_hl, base_ops.h) run it with
// IX/IY, its halves or (X+d) in their place; every other byte runs the very base
// handler, one byte further on. 0xCB enters the indexed bit group, a second DD or
// FD is handed back to the run loop, and DD ED / FD ED is skipped as a two-byte
// no-op. The run loop's dispatch (run_loop.cpp) makes those choices; what is left
// for here are the two handlers of the group's own.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cpu/operands.h"
#include "cpu/rules.h"

// A prefix after a prefix: fetched again as the next opcode, so only the last of a
// run takes effect. The first costs no count, and an interrupt may come between.
CPU_INLINE void hand_back_prefix(HotRegs& h) {
    h.pc -= 1;
    h.countdown = static_cast<int32_t>(static_cast<uint32_t>(h.countdown) + 1u);
}

template <Index X>
[[gnu::noinline, gnu::cold]] HotRegs index_undefined(HotRegs h) {
    if (trap_bad_opcodes) {
        const auto pc = static_cast<uint16_t>(h.pc);
        const uint8_t op = read_byte(h, static_cast<uint16_t>(pc - 1));
        std::printf("Unrecognized instruction: %s %X at PC=%hX\n", prefix_name<X>,
                    static_cast<unsigned>(op), static_cast<unsigned short>(pc - 2));
    }
    return h;
}
