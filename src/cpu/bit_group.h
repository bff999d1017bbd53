// The CB group: rotates and shifts, BIT, RES and SET of a register or of the byte
// at HL. All 256 second bytes are instructions; a handler is entered with PC past
// the second byte. Each (HL) form other than BIT reads and then writes the byte
// once, even when its value does not change.
#pragma once

#include <cstdint>

#include "cpu/operands.h"
#include "cpu/rules.h"

// RES and SET leave F alone.
template <unsigned cls, unsigned y>
constexpr uint8_t res_set(uint8_t v) {
    if constexpr (cls == 2) return static_cast<uint8_t>(v & ~(1u << y));
    else return static_cast<uint8_t>(v | (1u << y));
}

template <unsigned op>
CPU_INLINE void cb_exec(HotRegs& h) {
    constexpr unsigned cls = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if constexpr (z == 6) {
        const uint16_t a = live_regs.HL.word();
        if constexpr (cls == 0) modify_byte(h, a, [](HotRegs& hr, uint8_t v) { return rot_shift<y>(hr, v); });
        else if constexpr (cls == 1) bit_test<y>(h, read_byte(h, a));
        else modify_byte(h, a, [](HotRegs&, uint8_t v) { return res_set<cls, y>(v); });
    } else {
        uint8_t& r = reg8<z>(h);
        if constexpr (cls == 0) r = rot_shift<y>(h, r);
        else if constexpr (cls == 1) bit_test<y>(h, r);
        else r = res_set<cls, y>(r);
    }
}
