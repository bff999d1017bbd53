// The base group: the run loop's table of 256 handlers, one per unprefixed opcode.
// Every value is an instruction; the four prefixes go straight to their groups.
#include <utility>

#include "cpu/base_ops.h"
#include "cpu/groups.h"

namespace {

template <unsigned op>
constexpr Handler base_entry() {
    if constexpr (op == 0xCB) return &cb_group;
    else if constexpr (op == 0xDD) return &dd_group;
    else if constexpr (op == 0xED) return &ed_group;
    else if constexpr (op == 0xFD) return &fd_group;
    else return &base_exec<Index::HL, op, 1>;
}

template <std::size_t... op>
constexpr std::array<Handler, 256> make_base_table(std::index_sequence<op...>) {
    return {base_entry<op>()...};
}

}  // namespace

constexpr std::array<Handler, 256> base_table = make_base_table(std::make_index_sequence<256>{});
