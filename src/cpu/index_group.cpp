// The DD and FD groups: one interpreter, instantiated for IX and for IY. Each has
// its own table of 256 handlers. The bytes whose base instruction names HL, H, L
// or (HL) run it with IX/IY, its halves or (X+d) in their place; every other byte
// runs the very base handler, one byte further on. 0xCB enters the indexed bit
// group, a second DD or FD is handed back to the run loop, and DD ED / FD ED is
// skipped as a two-byte no-op.
#include <cstdio>
#include <utility>

#include "cpu/base_ops.h"
#include "cpu/groups.h"
#include "cpu/operands.h"
#include "cpu/rules.h"

namespace {

// A prefix after a prefix: fetch it again as the next opcode, so only the last of
// a run takes effect. The first costs no count, and an interrupt may come between.
void hand_back_prefix() {
    instr_countdown = static_cast<int32_t>(static_cast<uint32_t>(instr_countdown) + 1u);
    pass_opcode<1>();
}

template <Index X>
void index_undefined() {
    pass_opcode<2>();
    if (trap_bad_opcodes) {
        const uint16_t pc = live_regs.PC.word();
        const uint8_t op = mem_read(static_cast<uint16_t>(pc - 1));
        std::printf("Unrecognized instruction: %s %X at PC=%hX\n", prefix_name<X>,
                    static_cast<unsigned>(op), static_cast<unsigned short>(pc - 2));
    }
}

template <Index X, unsigned op>
constexpr Handler index_entry() {
    if constexpr (op == 0xCB) return X == Index::IX ? &ddcb_group : &fdcb_group;
    else if constexpr (op == 0xDD || op == 0xFD) return &hand_back_prefix;
    else if constexpr (op == 0xED) return &index_undefined<X>;
    else if constexpr (names_hl(op)) return &base_exec<X, op, 2>;
    else return &base_exec<Index::HL, op, 2>;
}

template <Index X, std::size_t... op>
constexpr std::array<Handler, 256> make_index_table(std::index_sequence<op...>) {
    return {index_entry<X, op>()...};
}

template <Index X>
constexpr std::array<Handler, 256> index_table = make_index_table<X>(std::make_index_sequence<256>{});

}  // namespace

void dd_group() { index_table<Index::IX>[peek_opcode(1)](); }
void fd_group() { index_table<Index::IY>[peek_opcode(1)](); }
