// The CB group: rotates and shifts, BIT, RES and SET of a register or of the byte
// at HL. All 256 second bytes are instructions. Each (HL) form other than BIT reads
// and then writes the byte once, even when its value does not change.
#include <utility>

#include "cpu/groups.h"
#include "cpu/operands.h"
#include "cpu/rules.h"

namespace {

// RES and SET leave F alone.
template <unsigned cls, unsigned y>
constexpr uint8_t res_set(uint8_t v) {
    if constexpr (cls == 2) return static_cast<uint8_t>(v & ~(1u << y));
    else return static_cast<uint8_t>(v | (1u << y));
}

template <unsigned op>
void cb_exec() {
    constexpr unsigned cls = op >> 6, y = (op >> 3) & 7, z = op & 7;
    pass_opcode<2>();
    if constexpr (z == 6) {
        const uint16_t a = live_regs.HL.word();
        const uint8_t v = mem_read(a);
        if constexpr (cls == 0) mem_write(a, rot_shift<y>(v));
        else if constexpr (cls == 1) bit_test<y>(v);
        else mem_write(a, res_set<cls, y>(v));
    } else {
        uint8_t& r = reg8<z>();
        if constexpr (cls == 0) r = rot_shift<y>(r);
        else if constexpr (cls == 1) bit_test<y>(r);
        else r = res_set<cls, y>(r);
    }
}

template <std::size_t... op>
constexpr std::array<Handler, 256> make_cb_table(std::index_sequence<op...>) {
    return {&cb_exec<op>...};
}

constexpr std::array<Handler, 256> cb_table = make_cb_table(std::make_index_sequence<256>{});

}  // namespace

void cb_group() { cb_table[peek_opcode(1)](); }
