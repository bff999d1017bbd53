// The DD CB and FD CB group: rotates, shifts, BIT, RES and SET of the byte at
// X + d, one interpreter for IX and IY. Only the memory forms exist; the register
// forms of the rotates, RES and SET are skipped without touching memory, and the
// eight encodings of each BIT y are one handler.
#include <cstdio>
#include <utility>

#include "cpu/groups.h"
#include "cpu/operands.h"
#include "cpu/rules.h"

namespace {

constexpr unsigned first_op = 0x06;
constexpr unsigned table_size = 0xFF - first_op;  // 0x06 to 0xFE

// X + d, computed before the final opcode byte is fetched.
uint16_t operand_addr;

template <unsigned op>
void index_bit_exec() {
    constexpr unsigned cls = op >> 6, y = (op >> 3) & 7;
    const uint16_t a = operand_addr;
    const uint8_t v = mem_read(a);
    if constexpr (cls == 0) mem_write(a, rot_shift<y>(v));
    else if constexpr (cls == 1) bit_test<y>(v);
    else if constexpr (cls == 2) mem_write(a, static_cast<uint8_t>(v & ~(1u << y)));
    else mem_write(a, static_cast<uint8_t>(v | (1u << y)));
}

template <Index X>
void index_bit_undefined() {
    if (trap_bad_opcodes) {
        const uint16_t pc = live_regs.PC.word();
        const uint8_t d = mem_read(static_cast<uint16_t>(pc - 2));
        const uint8_t op = mem_read(static_cast<uint16_t>(pc - 1));
        std::printf("Unrecognized instruction: %s CB %X %X at PC=%hX\n", prefix_name<X>,
                    static_cast<unsigned>(d), static_cast<unsigned>(op),
                    static_cast<unsigned short>(pc - 4));
    }
}

template <Index X, unsigned op>
constexpr Handler index_bit_entry() {
    constexpr unsigned cls = op >> 6, z = op & 7;
    if constexpr (cls == 1) return &index_bit_exec<(op & 0xF8) | 6>;  // BIT: any z
    else if constexpr (z == 6) return &index_bit_exec<op>;
    else return &index_bit_undefined<X>;
}

template <Index X, std::size_t... i>
constexpr std::array<Handler, table_size> make_index_bit_table(std::index_sequence<i...>) {
    return {index_bit_entry<X, first_op + i>()...};
}

template <Index X>
constexpr std::array<Handler, table_size> index_bit_table =
    make_index_bit_table<X>(std::make_index_sequence<table_size>{});

static_assert(table_size == 249);

// PC is on the prefix: the displacement is at PC + 2, the opcode at PC + 3.
template <Index X>
inline void index_bit_group() {
    const auto d = static_cast<int8_t>(peek_opcode(2));
    operand_addr = static_cast<uint16_t>(index_pair<X>().word() + d);
    const unsigned i = peek_opcode(3) - first_op;  // wraps for 0x00 to 0x05
    pass_opcode<4>();
    if (i < table_size) index_bit_table<X>[i]();
    else index_bit_undefined<X>();
}

}  // namespace

void ddcb_group() { index_bit_group<Index::IX>(); }
void fdcb_group() { index_bit_group<Index::IY>(); }
