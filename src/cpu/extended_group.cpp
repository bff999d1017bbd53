// The ED group: I/O through C, 16-bit ADC/SBC and loads, NEG, RETN/RETI, the
// interrupt modes, I and R transfers, RRD/RLD and the block instructions. Two
// second bytes are our own: ED ED hands the second 0xED back to the run loop, and
// ED FE calls the board's patch_hook. Every other second byte, the Z80's mirror
// encodings of NEG, RETN and IM among them, is skipped as a two-byte no-op.
#include <cstdio>
#include <utility>

#include "cpu/groups.h"
#include "cpu/operands.h"
#include "cpu/rules.h"

namespace {

constexpr unsigned first_op = 0x40;
constexpr unsigned table_size = 0xFF - first_op;  // 0x40 to 0xFE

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

void ed_undefined() {
    pass_opcode<2>();
    if (trap_bad_opcodes) {
        const uint16_t pc = live_regs.PC.word();
        const uint8_t op = mem_read(static_cast<uint16_t>(pc - 1));
        std::printf("Unrecognized instruction: ED %X at PC=%hX\n", static_cast<unsigned>(op),
                    static_cast<unsigned short>(pc - 2));
    }
}

// LD A,I and LD A,R: P/V shows IFF1.
void load_a_special(uint8_t v) {
    live_regs.AF.hi = v;
    live_regs.AF.lo = static_cast<uint8_t>((live_regs.AF.lo & C_FLAG) | zs_table[v] |
                                           ((live_regs.IFF & IFF1) ? PV_FLAG : 0));
}

// Block instructions: the I forms step HL (and DE) up, the D forms down. The
// repeating forms loop here, charged once up front; the registers stay in locals
// meanwhile, since the hooks never look at live_regs.
inline uint16_t stepped(uint16_t v, bool up) { return static_cast<uint16_t>(up ? v + 1 : v - 1); }

// LDI/LDD/LDIR/LDDR
template <bool up, bool repeat>
void block_ld() {
    CpuRegisters& R = live_regs;
    uint16_t hl = R.HL.word(), de = R.DE.word(), bc = R.BC.word();
    if constexpr (repeat) block_charge(bc);
    do {
        const uint8_t v = mem_read(hl);
        hl = stepped(hl, up);
        mem_write(de, v);
        de = stepped(de, up);
        bc = static_cast<uint16_t>(bc - 1);
    } while (repeat && bc != 0);
    R.HL.set(hl);
    R.DE.set(de);
    R.BC.set(bc);
    R.AF.lo = static_cast<uint8_t>((R.AF.lo & 0xE9) | (bc != 0 ? PV_FLAG : 0));
}

// CPI/CPD/CPIR/CPDR: A - (HL) without storing; the repeating forms stop on a match.
template <bool up, bool repeat>
void block_cp() {
    CpuRegisters& R = live_regs;
    const uint8_t a = R.AF.hi;
    uint16_t hl = R.HL.word(), bc = R.BC.word();
    uint8_t v, r;
    do {
        v = mem_read(hl);
        hl = stepped(hl, up);
        r = static_cast<uint8_t>(a - v);
        bc = static_cast<uint16_t>(bc - 1);
    } while (repeat && bc != 0 && r != 0);
    R.HL.set(hl);
    R.BC.set(bc);
    R.AF.lo = static_cast<uint8_t>((R.AF.lo & C_FLAG) | N_FLAG | zs_table[r] | ((a ^ v ^ r) & H_FLAG) |
                                   (bc != 0 ? PV_FLAG : 0));
}

// INI/IND/INIR/INDR and OUTI/OUTD/OTIR/OTDR: the port is C alone, B counts.
template <bool in, bool up, bool repeat>
void block_io() {
    CpuRegisters& R = live_regs;
    const uint8_t port = R.BC.lo;
    uint16_t hl = R.HL.word();
    uint8_t b = R.BC.hi;
    if constexpr (repeat) block_charge(b);
    do {
        if constexpr (in) {
            const uint8_t v = port_in(port);
            mem_write(hl, v);
            hl = stepped(hl, up);
        } else {
            const uint8_t v = mem_read(hl);
            hl = stepped(hl, up);
            port_out(port, v);
        }
        b = static_cast<uint8_t>(b - 1);
    } while (repeat && b != 0);
    R.HL.set(hl);
    R.BC.hi = b;
    R.AF.lo = b == 0 ? (Z_FLAG | N_FLAG) : N_FLAG;
}

template <unsigned op>
void ed_exec() {
    constexpr unsigned y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    CpuRegisters& R = live_regs;
    uint8_t& A = R.AF.hi;
    uint8_t& F = R.AF.lo;

    // ED ED steps past the first 0xED only: the second is fetched again by the run
    // loop as the next opcode, and the first costs no count.
    pass_opcode<op == 0xED ? 1 : 2>();
    if constexpr (op == 0xED) {
        instr_countdown = static_cast<int32_t>(static_cast<uint32_t>(instr_countdown) + 1u);
    } else if constexpr (op == 0xFE) {
        patch_hook(live_regs);
    } else if constexpr (op >= 0xA0) {  // block instructions
        constexpr bool up = (y & 1) == 0, repeat = y >= 6;
        if constexpr (z == 0) block_ld<up, repeat>();
        else if constexpr (z == 1) block_cp<up, repeat>();
        else block_io<z == 2, up, repeat>();
    } else if constexpr (z == 0) {  // IN r,(C); IN (C) sets flags only
        const uint8_t v = port_in(R.BC.lo);
        if constexpr (y != 6) reg8<y>() = v;
        F = static_cast<uint8_t>((F & C_FLAG) | pzs_table[v]);
    } else if constexpr (z == 1) {  // OUT (C),r
        port_out(R.BC.lo, reg8<y>());
    } else if constexpr (z == 2) {
        if constexpr (q == 0) sbc16(pair_sp<p>().word());
        else adc16(pair_sp<p>().word());
    } else if constexpr (z == 3) {
        const uint16_t nn = fetch_word();
        if constexpr (q == 0) mem_write_word(nn, pair_sp<p>().word());
        else pair_sp<p>().set(mem_read_word(nn));
    } else if constexpr (op == 0x44) {  // NEG
        A = sub8(0, A, 0);
    } else if constexpr (op == 0x45) {  // RETN
        R.IFF = static_cast<uint8_t>((R.IFF & ~IFF1) | ((R.IFF & IFF2) ? IFF1 : 0));
        R.PC.set(pop_word());
    } else if constexpr (op == 0x4D) {  // RETI
        R.PC.set(pop_word());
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
        load_a_special(R.I);
    } else if constexpr (op == 0x5F) {
        // LD A,R: the negated low byte of the countdown rises by one per instruction.
        load_a_special(static_cast<uint8_t>(0u - static_cast<uint8_t>(instr_countdown)));
    } else if constexpr (op == 0x67) {  // RRD
        const uint16_t hl = R.HL.word();
        const uint8_t v = mem_read(hl);
        mem_write(hl, static_cast<uint8_t>((v >> 4) | ((A & 0x0F) << 4)));
        A = static_cast<uint8_t>((A & 0xF0) | (v & 0x0F));
        F = static_cast<uint8_t>((F & C_FLAG) | pzs_table[A]);
    } else {  // 0x6F RLD
        static_assert(op == 0x6F);
        const uint16_t hl = R.HL.word();
        const uint8_t v = mem_read(hl);
        mem_write(hl, static_cast<uint8_t>(((v << 4) & 0xF0) | (A & 0x0F)));
        A = static_cast<uint8_t>((A & 0xF0) | (v >> 4));
        F = static_cast<uint8_t>((F & C_FLAG) | pzs_table[A]);
    }
}

template <unsigned op>
constexpr Handler ed_entry() {
    if constexpr (ed_defined(op)) return &ed_exec<op>;
    else return &ed_undefined;
}

template <std::size_t... i>
constexpr std::array<Handler, table_size> make_ed_table(std::index_sequence<i...>) {
    return {ed_entry<first_op + i>()...};
}

constexpr std::array<Handler, table_size> ed_table = make_ed_table(std::make_index_sequence<table_size>{});
static_assert(table_size == 191);

}  // namespace

void ed_group() {
    const unsigned i = peek_opcode(1) - first_op;  // wraps for bytes below 0x40
    if (i < table_size) ed_table[i]();
    else ed_undefined();
}
