// The DD and FD groups run through the real core, each case once with IX and once
// with IY: every byte that swaps HL, H, L or (HL) for the index register, its halves
// or (X+d); every other byte against the same instruction without the prefix; the
// HALT under a prefix; the hand-back of a second prefix; and the undefined DD ED
// and FD ED.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "test_hooks.h"

namespace {

// Operand and stack addresses in the tables stay clear of the few bytes from here on. Several
// tests plant their data first and load the code afterwards, so an overlap would overwrite the
// operand.
constexpr uint16_t kOrg = 0x8000;  // where the prefix byte sits

// One of the two index groups: its prefix byte and its register.
struct Index {
    const char* name;
    uint8_t prefix;
    // The register is held as a pointer to member, so one test body serves both groups: r.*ix.x
    // names IX or IY inside whichever record r is, be it the starting state or the expected one.
    RegPair CpuRegisters::*x;
    RegPair CpuRegisters::*other;
};
const Index kIX{"IX", 0xDD, &CpuRegisters::IX, &CpuRegisters::IY};
const Index kIY{"IY", 0xFD, &CpuRegisters::IY, &CpuRegisters::IX};
const Index kBoth[] = {kIX, kIY};

// The shared busy state, with the index register in use at 0x4C21 and the other
// one at 0x6C2F.
CpuRegisters busy_state(const Index& ix) {
    // The leading :: is needed, since the function being defined here hides the global one of the
    // same name. The two index registers then get different values, so a core that touches the
    // wrong one shows up in the comparison.
    CpuRegisters r = ::busy_state(kOrg);
    (r.*ix.x).set(0x4C21);
    (r.*ix.other).set(0x6C2F);
    return r;
}

// ASSERT_TRUE returns only from this helper, not from the test that called it. After a failed run
// the caller still carries on to its own checks, which then report as well.
void step_once(const CpuRegisters& r) { ASSERT_TRUE(run_steps(r, 1)); }

// The 8-bit registers by name, with the index halves beside the real H and L.
enum class R { B, C, D, E, H, L, A, XH, XL, F };

// Returns a reference into r, so the same call serves to read a source and to set a target. H and
// L always mean the real HL halves here; only XH and XL go through ix. A table row therefore
// states outright which of the two it expects.
uint8_t& reg(CpuRegisters& r, const Index& ix, R which) {
    switch (which) {
        case R::B: return r.BC.hi;
        case R::C: return r.BC.lo;
        case R::D: return r.DE.hi;
        case R::E: return r.DE.lo;
        case R::H: return r.HL.hi;
        case R::L: return r.HL.lo;
        case R::A: return r.AF.hi;
        case R::XH: return (r.*ix.x).hi;
        case R::XL: return (r.*ix.x).lo;
        case R::F: break;
    }
    return r.AF.lo;
}

// The bytes that swap HL, H, L or (HL) for the index register, its halves or (X+d).
constexpr std::array<uint8_t, 85> substituted_bytes = {
    0x21, 0x22, 0x2A, 0x23, 0x2B, 0x09, 0x19, 0x29, 0x39, 0xE1, 0xE5, 0xE3, 0xE9, 0xF9,
    0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x44, 0x4C, 0x54, 0x5C, 0x7C, 0x45, 0x4D, 0x55,
    0x5D, 0x7D, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C,
    0x6D, 0x6F, 0x84, 0x8C, 0x94, 0x9C, 0xA4, 0xAC, 0xB4, 0xBC, 0x85, 0x8D, 0x95, 0x9D,
    0xA5, 0xAD, 0xB5, 0xBD, 0x34, 0x35, 0x36, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6,
    0xBE,
};

// Used to split the 256 second bytes between the table-driven cases and the comparison with
// unprefixed code.
bool is_substituted(uint8_t b) {
    return std::find(substituted_bytes.begin(), substituted_bytes.end(), b) != substituted_bytes.end();
}

// ---------------------------------------------------------------------------
// The whole index register

// A view of one side of a case: the record and the index register within it.
struct View {
    // x must refer to a register inside this same r. The view is passed by value, but both members
    // are references, so what a setup or expect function writes lands in the caller's record.
    CpuRegisters& r;
    RegPair& x;
};

struct PairCase {
    const char* name;
    std::vector<uint8_t> bytes;  // after the prefix
    // Plain function pointers, so the lambdas in the table cannot capture anything. They reach the
    // record through the view and memory through the global machine.
    void (*setup)(View);
    // Fills in the expected record from the one before, and the accesses after the fetches.
    void (*expect)(View before, View want, Log& accesses);
};

// Expected values are written out as constants instead of being computed, so the table does not
// share a mistake with the core. Flag values read as S 0x80, Z 0x40, H 0x10, P/V 0x04, N 0x02 and
// C 0x01; 16-bit additions change only H, N and C of these.
const PairCase pair_cases[] = {
    {"LD X,nn", {0x21, 0x34, 0x12}, [](View) {},
     [](View, View w, Log&) { w.x.set(0x1234); }},
    {"LD (nn),X wraps", {0x22, 0xFF, 0xFF}, [](View) {},
     [](View b, View, Log& acc) { acc = {wr(0xFFFF, b.x.lo), wr(0x0000, b.x.hi)}; }},
    {"LD X,(nn)", {0x2A, 0x00, 0x30},
     [](View) {
         // Low byte first: 0x9A at 0x3000 and 0xBC at 0x3001 make 0xBC9A.
         machine.mem[0x3000] = 0x9A;
         machine.mem[0x3001] = 0xBC;
     },
     [](View, View w, Log& acc) {
         w.x.set(0xBC9A);
         acc = {rd(0x3000, 0x9A), rd(0x3001, 0xBC)};
     }},
    {"INC X wraps, no flags", {0x23}, [](View v) { v.x.set(0xFFFF); },
     [](View, View w, Log&) { w.x.set(0x0000); }},
    {"DEC X wraps, no flags", {0x2B}, [](View v) { v.x.set(0x0000); },
     [](View, View w, Log&) { w.x.set(0xFFFF); }},
    {"ADD X,BC half carry", {0x09},
     [](View v) {
         v.x.set(0x0FFF);
         v.r.BC.set(0x0001);
         v.r.AF.lo = 0x00;
     },
     [](View, View w, Log&) {
         // 0x0FFF + 0x0001 carries out of bit 11, so H is set although the low byte's own carry is
         // of no interest to the flags. Nothing leaves bit 15, hence F is 0x10 alone.
         w.x.set(0x1000);
         w.r.AF.lo = 0x10;
     }},
    {"ADD X,DE carry keeps S Z P", {0x19},
     [](View v) {
         v.x.set(0xFFFF);
         v.r.DE.set(0x0001);
         v.r.AF.lo = 0xC4;
     },
     [](View, View w, Log&) {
         // The sum 0x10000 wraps to zero and carries out of bits 11 and 15. F goes from 0xC4 to
         // 0xC4 + 0x10 + 0x01 = 0xD5; Z stays as it was set before and is not derived from the
         // zero result.
         w.x.set(0x0000);
         w.r.AF.lo = 0xD5;
     }},
    {"ADD X,X carry", {0x29},
     [](View v) {
         v.x.set(0x8000);
         v.r.AF.lo = 0xFF;
     },
     [](View, View w, Log&) {
         // Starting from all flags set shows what an addition clears: H, as bit 11 gives no carry,
         // and N. 0xFF less 0x12 is 0xED, with C set by 0x8000 + 0x8000 and bits 3 and 5 left
         // alone.
         w.x.set(0x0000);
         w.r.AF.lo = 0xED;
     }},
    {"ADD X,X half carry", {0x29},
     [](View v) {
         v.x.set(0x0800);
         v.r.AF.lo = 0x00;
     },
     [](View, View w, Log&) {
         w.x.set(0x1000);
         w.r.AF.lo = 0x10;
     }},
    {"ADD X,SP", {0x39},
     [](View v) {
         v.x.set(0x1234);
         v.r.SP.set(0x1111);
         v.r.AF.lo = 0x2A;
     },
     [](View, View w, Log&) {
         // No carry from bit 11 or 15, so the only change is N being cleared: 0x2A becomes 0x28,
         // which again keeps bits 3 and 5.
         w.x.set(0x2345);
         w.r.AF.lo = 0x28;
     }},
    {"POP X wraps", {0xE1},
     [](View v) {
         v.r.SP.set(0xFFFF);
         machine.mem[0xFFFF] = 0x21;
         machine.mem[0x0000] = 0x43;
     },
     [](View, View w, Log& acc) {
         // The low byte comes from 0xFFFF and the high byte from 0x0000, so both the second read
         // and the final SP of 0x0001 depend on 16-bit wrapping.
         w.x.set(0x4321);
         w.r.SP.set(0x0001);
         acc = {rd(0xFFFF, 0x21), rd(0x0000, 0x43)};
     }},
    {"PUSH X wraps", {0xE5}, [](View v) { v.r.SP.set(0x0001); },
     [](View b, View w, Log& acc) {
         // The high byte goes first, to SP - 1 = 0x0000, and the low byte next, to SP - 2, which
         // wraps to 0xFFFF. The log comparison is sensitive to this order.
         w.r.SP.set(0xFFFF);
         acc = {wr(0x0000, b.x.hi), wr(0xFFFF, b.x.lo)};
     }},
    {"EX (SP),X", {0xE3},
     [](View v) {
         v.r.SP.set(0x5000);
         machine.mem[0x5000] = 0x11;
         machine.mem[0x5001] = 0x22;
     },
     [](View b, View w, Log& acc) {
         w.x.set(0x2211);
         // Each byte is read and then written before the next one is touched. Reading both first
         // would leave the same registers and memory but fail on the log.
         acc = {rd(0x5000, 0x11), wr(0x5000, b.x.lo), rd(0x5001, 0x22), wr(0x5001, b.x.hi)};
     }},
    {"JP (X) reads no memory", {0xE9}, [](View v) { v.x.set(0x2400); },
     [](View, View w, Log&) { w.r.PC.set(0x2400); }},
    {"LD SP,X", {0xF9}, [](View) {}, [](View b, View w, Log&) { w.r.SP = b.x; }},
};

TEST(IndexGroup, WholeRegisterForms) {
    for (const Index& ix : kBoth) {
        for (const PairCase& c : pair_cases) {
            SCOPED_TRACE(testing::Message() << c.name << " with " << ix.name);
            // r stays the untouched starting state throughout, since step_once takes it by const
            // reference. It can therefore still supply the old register values when the
            // expectation is built.
            CpuRegisters r = busy_state(ix);
            c.setup(View{r, r.*ix.x});
            std::vector<uint8_t> code{ix.prefix};
            code.insert(code.end(), c.bytes.begin(), c.bytes.end());
            load(kOrg, code);
            CpuRegisters want = r;
            // The fall-through PC is set before expect runs, so that a jump can replace it. JP (X)
            // relies on this to put 0x2400 there.
            want.PC.set(static_cast<uint16_t>(kOrg + code.size()));
            Log accesses;
            c.expect(View{r, r.*ix.x}, View{want, want.*ix.x}, accesses);
            step_once(r);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            // The log must hold the instruction fetches first and then the data accesses, in order
            // and with nothing extra. An instruction with no entry in accesses is thereby also
            // shown to touch no other memory.
            EXPECT_EQ(text(machine.log), text(fetched(kOrg, code) + accesses));
        }
    }
}

// ---------------------------------------------------------------------------
// The halves Xh and Xl

struct HalfLoad {
    uint8_t op;
    R dst, src;
};
// Both operands are halves of the same index register in four rows; 0x64 and 0x6D copy a half onto
// itself and must change nothing but PC.
const HalfLoad half_loads[] = {
    {0x44, R::B, R::XH},  {0x4C, R::C, R::XH},  {0x54, R::D, R::XH},  {0x5C, R::E, R::XH},
    {0x7C, R::A, R::XH},  {0x45, R::B, R::XL},  {0x4D, R::C, R::XL},  {0x55, R::D, R::XL},
    {0x5D, R::E, R::XL},  {0x7D, R::A, R::XL},  {0x60, R::XH, R::B},  {0x61, R::XH, R::C},
    {0x62, R::XH, R::D},  {0x63, R::XH, R::E},  {0x64, R::XH, R::XH}, {0x65, R::XH, R::XL},
    {0x67, R::XH, R::A},  {0x68, R::XL, R::B},  {0x69, R::XL, R::C},  {0x6A, R::XL, R::D},
    {0x6B, R::XL, R::E},  {0x6C, R::XL, R::XH}, {0x6D, R::XL, R::XL}, {0x6F, R::XL, R::A},
};

TEST(IndexGroup, LoadsBetweenRegistersAndHalves) {
    for (const Index& ix : kBoth) {
        for (const HalfLoad& c : half_loads) {
            SCOPED_TRACE(testing::Message() << ix.name << " op " << hex_digits(c.op));
            CpuRegisters r = busy_state(ix);
            load(kOrg, {ix.prefix, c.op});
            step_once(r);
            CpuRegisters want = r;
            // The source is read from the starting state, not from want. With X at 0x4C21, op 0x65
            // copies the low half up and gives 0x2121, while 0x6C copies the high half down and
            // gives 0x4C4C.
            reg(want, ix, c.dst) = reg(r, ix, c.src);
            want.PC.set(kOrg + 2);
            EXPECT_EQ(to_string(live_regs), to_string(want));  // H, L and the other index untouched
            EXPECT_EQ(text(machine.log), text(fetched(kOrg, {ix.prefix, c.op})));
        }
    }
}

struct HalfOp {
    const char* name;
    std::vector<uint8_t> bytes;  // after the prefix
    R target;
    // F is given before and after, because INC and DEC must leave the carry as it was while the
    // immediate loads must leave the whole of F.
    uint8_t before, f, after, want_f;
};
// INC of 0x7F to 0x80 sets S, H and overflow and keeps the incoming carry: 0x80 + 0x10 + 0x04 +
// 0x01 = 0x95. INC of 0xFF wraps to zero and gives Z and H, 0x50, without setting carry. DEC of
// 0x80 gives H, overflow and N, 0x16.
const HalfOp half_ops[] = {
    {"INC Xh", {0x24}, R::XH, 0x7F, 0x01, 0x80, 0x95},
    {"DEC Xh", {0x25}, R::XH, 0x80, 0x00, 0x7F, 0x16},
    {"INC Xl", {0x2C}, R::XL, 0xFF, 0x00, 0x00, 0x50},
    {"DEC Xl", {0x2D}, R::XL, 0x01, 0x01, 0x00, 0x43},
    {"LD Xh,n", {0x26, 0x9D}, R::XH, 0x4C, 0xA5, 0x9D, 0xA5},
    {"LD Xl,n", {0x2E, 0x9D}, R::XL, 0x21, 0xA5, 0x9D, 0xA5},
};

TEST(IndexGroup, IncrementDecrementAndImmediateLoadOfHalves) {
    for (const Index& ix : kBoth) {
        for (const HalfOp& c : half_ops) {
            SCOPED_TRACE(testing::Message() << c.name << " with " << ix.name);
            CpuRegisters r = busy_state(ix);
            reg(r, ix, c.target) = c.before;
            r.AF.lo = c.f;
            std::vector<uint8_t> code{ix.prefix};
            code.insert(code.end(), c.bytes.begin(), c.bytes.end());
            load(kOrg, code);
            step_once(r);
            CpuRegisters want = r;
            reg(want, ix, c.target) = c.after;
            want.AF.lo = c.want_f;
            want.PC.set(static_cast<uint16_t>(kOrg + code.size()));
            EXPECT_EQ(to_string(live_regs), to_string(want));
        }
    }
}

// The eight accumulator operations, worked out from the arithmetic itself: true
// signed overflow, nibble carries and a bit count for parity.
struct AluResult {
    // For CP, a is the old accumulator and f comes from the discarded difference.
    uint8_t a, f;
};

// op is the row number in alu_cases, so the two must keep the same order. Of f_in only the carry
// is used, and only by ADC and SBC; every other flag in the result is built anew, which leaves
// bits 3 and 5 clear.
AluResult alu_reference(int op, uint8_t a, uint8_t v, uint8_t f_in) {
    const int c = f_in & 0x01;
    // The operands are kept both as unsigned and as signed values in plain int. The sums cannot
    // wrap there, so carry and overflow are found by simple range checks on the true result.
    const int sa = static_cast<int8_t>(a), sv = static_cast<int8_t>(v);
    auto sign_zero = [](uint8_t r) { return static_cast<uint8_t>((r & 0x80) | (r == 0 ? 0x40 : 0)); };
    auto even = [](uint8_t r) { return static_cast<uint8_t>(std::popcount(r) % 2 == 0 ? 0x04 : 0); };
    switch (op) {
        case 0:  // ADD
        case 1: {  // ADC
            const int cin = op == 1 ? c : 0;
            const int sum = a + v + cin, ssum = sa + sv + cin;
            const uint8_t r = static_cast<uint8_t>(sum);
            uint8_t f = sign_zero(r);
            // The carry-in takes part in the nibble sum. For 0x00 + 0xFF with carry, 0 + 15 + 1
            // exceeds 15 and sets H, the byte result is zero with C set, and the signed sum 0 - 1
            // + 1 stays in range: F is 0x51.
            if ((a & 0xF) + (v & 0xF) + cin > 0xF) f |= 0x10;
            if (ssum < -128 || ssum > 127) f |= 0x04;
            if (sum > 0xFF) f |= 0x01;
            return {r, f};
        }
        case 2:  // SUB
        case 3:  // SBC
        case 7: {  // CP
            const int cin = op == 3 ? c : 0;
            const int diff = a - v - cin, sdiff = sa - sv - cin;
            const uint8_t r = static_cast<uint8_t>(diff);
            uint8_t f = static_cast<uint8_t>(sign_zero(r) | 0x02);
            // A nibble borrow is a negative difference of the low halves. SBC of 0x3C from 0x3C
            // with carry gives 12 - 12 - 1, so H is set, the result is 0xFF and F is S, H, N and
            // C, 0x93.
            if ((a & 0xF) - (v & 0xF) - cin < 0) f |= 0x10;
            // 0x80 - 0x00 with carry is -128 - 1 = -129, which is out of range, so SBC sets
            // overflow although the unsigned difference 0x7F needs no borrow.
            if (sdiff < -128 || sdiff > 127) f |= 0x04;
            if (diff < 0) f |= 0x01;
            return {op == 7 ? a : r, f};
        }
        case 4: {
            const uint8_t r = a & v;
            // AND sets H, unlike XOR and OR below, and all three clear N and C. The 0x04 bit holds
            // even parity here instead of overflow: 0x5A and 0xA5 have no bit in common, so the
            // result is 0 and F is 0x54.
            return {r, static_cast<uint8_t>(sign_zero(r) | even(r) | 0x10)};
        }
        case 5: {
            const uint8_t r = a ^ v;
            return {r, static_cast<uint8_t>(sign_zero(r) | even(r))};
        }
        default: {
            const uint8_t r = a | v;
            return {r, static_cast<uint8_t>(sign_zero(r) | even(r))};
        }
    }
}

struct AluCase {
    const char* name;
    uint8_t with_xh, with_xl, with_mem;  // second bytes for the three operands
};
// Row order matters: the test passes the row number to alu_reference as the operation. Within a
// row the low three bits of the opcode pick the operand: 4 for Xh, 5 for Xl, 6 for (X+d).
const AluCase alu_cases[] = {
    {"ADD", 0x84, 0x85, 0x86}, {"ADC", 0x8C, 0x8D, 0x8E}, {"SUB", 0x94, 0x95, 0x96},
    {"SBC", 0x9C, 0x9D, 0x9E}, {"AND", 0xA4, 0xA5, 0xA6}, {"XOR", 0xAC, 0xAD, 0xAE},
    {"OR", 0xB4, 0xB5, 0xB6},  {"CP", 0xBC, 0xBD, 0xBE},
};

struct Operands {
    uint8_t a, v, f;
};
// The sets aim at the edges: overflow in both directions, equal operands, a nibble carry alone,
// and a carry-in that tips the result. An F of 0x28 checks that old bits 3 and 5 do not survive
// into the result.
const Operands operand_sets[] = {
    {0x7F, 0x01, 0x00}, {0x80, 0x80, 0x01}, {0x3C, 0x3C, 0x01}, {0x0F, 0x01, 0x00},
    {0x00, 0xFF, 0x01}, {0x10, 0x20, 0x28}, {0x80, 0x00, 0x01}, {0x5A, 0xA5, 0xFF},
};

TEST(IndexGroup, AccumulatorOperationsOnHalvesAndIndexedByte) {
    for (const Index& ix : kBoth) {
        for (size_t op = 0; op < std::size(alu_cases); ++op) {
            const AluCase& c = alu_cases[op];
            for (const Operands& o : operand_sets) {
                // The reference is worked out once per operand set, since all three operand
                // sources must yield the same A and F.
                const AluResult want_af = alu_reference(static_cast<int>(op), o.a, o.v, o.f);
                for (int source = 0; source < 3; ++source) {
                    SCOPED_TRACE(testing::Message() << c.name << " source " << source << " with "
                                                    << ix.name << " A=" << int(o.a) << " v="
                                                    << int(o.v) << " F=" << int(o.f));
                    CpuRegisters r = busy_state(ix);
                    r.AF.hi = o.a;
                    r.AF.lo = o.f;
                    std::vector<uint8_t> code;
                    Log accesses;
                    if (source == 0) {
                        (r.*ix.x).hi = o.v;
                        code = {ix.prefix, c.with_xh};
                    } else if (source == 1) {
                        (r.*ix.x).lo = o.v;
                        code = {ix.prefix, c.with_xl};
                    } else {
                        (r.*ix.x).set(0x0010);
                        machine.mem[0xFF90] = o.v;  // 0x0010 - 0x80 wraps
                        // The displacement 0x80 is signed, the lowest value there is. Reading it
                        // as +128 would give address 0x0090 instead of 0xFF90.
                        code = {ix.prefix, c.with_mem, 0x80};
                        accesses = {rd(0xFF90, o.v)};
                    }
                    load(kOrg, code);
                    step_once(r);
                    CpuRegisters want = r;
                    want.AF.hi = want_af.a;
                    want.AF.lo = want_af.f;
                    want.PC.set(static_cast<uint16_t>(kOrg + code.size()));
                    EXPECT_EQ(to_string(live_regs), to_string(want));
                    EXPECT_EQ(text(machine.log), text(fetched(kOrg, code) + accesses));
                }
            }
        }
    }
}

// 0x7F + 0x01 is worked by hand: the result 0x80 sets S, the nibble carry H, and 127 + 1 = 128
// overflow, which makes 0x94. The reference and the core are both held to these constants, so they
// cannot agree on a shared error.
TEST(IndexGroup, AddOfHalfGivesTheWorkedFlags) {
    // An independent check on the reference above.
    const AluResult res = alu_reference(0, 0x7F, 0x01, 0x00);
    EXPECT_EQ(res.a, 0x80);
    EXPECT_EQ(res.f, 0x94);
    CpuRegisters r = busy_state(kIX);
    r.AF.set(0x7F00);
    r.IX.hi = 0x01;
    load(kOrg, {0xDD, 0x84});
    step_once(r);
    EXPECT_EQ(live_regs.AF.word(), 0x8094);
}

// ---------------------------------------------------------------------------
// The byte at X + d

struct IndexedLoad {
    uint8_t op;
    R r;
    uint16_t x;
    uint8_t d;
    // The effective address is given outright instead of being computed from x and d, so the test
    // does not repeat the sign extension it checks.
    uint16_t address;
};
// d is a signed byte and the sum wraps at 16 bits: 0x2400 with 0x80 is 0x2380, 0x0003 with 0xFC is
// 3 - 4 = 0xFFFF, and 0xFFF0 with 0x7F is 0x006F.
const IndexedLoad indexed_loads[] = {
    {0x46, R::B, 0x2400, 0x05, 0x2405}, {0x4E, R::C, 0x2400, 0xFF, 0x23FF},
    {0x56, R::D, 0x2400, 0x7F, 0x247F}, {0x5E, R::E, 0x2400, 0x80, 0x2380},
    {0x66, R::H, 0x2400, 0x05, 0x2405}, {0x6E, R::L, 0x0003, 0xFC, 0xFFFF},
    {0x7E, R::A, 0xFFF0, 0x7F, 0x006F},
};

TEST(IndexGroup, LoadsFromIndexedByteKeepHAndL) {
    for (const Index& ix : kBoth) {
        for (const IndexedLoad& c : indexed_loads) {
            SCOPED_TRACE(testing::Message() << ix.name << " op " << hex_digits(c.op));
            CpuRegisters r = busy_state(ix);
            (r.*ix.x).set(c.x);
            machine.mem[c.address] = 0xC7;
            load(kOrg, {ix.prefix, c.op, c.d});
            step_once(r);
            CpuRegisters want = r;
            reg(want, ix, c.r) = 0xC7;  // a real register, H and L included
            want.PC.set(kOrg + 3);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            EXPECT_EQ(text(machine.log), text(fetched(kOrg, {ix.prefix, c.op, c.d}) + Log{rd(c.address, 0xC7)}));
        }
    }
}

// Ops 0x74 and 0x75 must store the real H and L: once the prefix has turned (HL) into (X+d), the
// register operand is no longer replaced by an index half.
TEST(IndexGroup, StoresToIndexedByteUseTheRealRegisters) {
    const struct {
        uint8_t op;
        R r;
    } cases[] = {{0x70, R::B}, {0x71, R::C}, {0x72, R::D}, {0x73, R::E},
                 {0x74, R::H}, {0x75, R::L}, {0x77, R::A}};
    for (const Index& ix : kBoth) {
        for (const auto& c : cases) {
            for (uint8_t d : {uint8_t{0x02}, uint8_t{0xFE}}) {
                SCOPED_TRACE(testing::Message() << ix.name << " op " << hex_digits(c.op) << " d " << int(d));
                CpuRegisters r = busy_state(ix);
                (r.*ix.x).set(0x0001);
                // With X at 1, d = 0x02 lands on 3, and d = 0xFE, which is -2, wraps below zero to
                // 0xFFFF.
                const uint16_t address = d == 0x02 ? 0x0003 : 0xFFFF;
                load(kOrg, {ix.prefix, c.op, d});
                step_once(r);
                const uint8_t v = reg(r, ix, c.r);
                CpuRegisters want = r;
                want.PC.set(kOrg + 3);
                EXPECT_EQ(to_string(live_regs), to_string(want));
                EXPECT_EQ(machine.mem[address], v);
                EXPECT_EQ(text(machine.log), text(fetched(kOrg, {ix.prefix, c.op, d}) + Log{wr(address, v)}));
            }
        }
    }
}

TEST(IndexGroup, IncDecAndImmediateStoreOfIndexedByte) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // after the prefix
        uint16_t x, address;
        uint8_t byte, f, want_byte, want_f;
        // False for the immediate store, which must write without reading the old byte first.
        bool reads;
    };
    // In the store the displacement comes before the immediate: 36 FE 55 writes 0x55 to 0x1000 - 2
    // = 0x0FFE and leaves F alone. The INC and DEC rows use the same flag values as the register
    // halves do.
    const Case cases[] = {
        {"INC (X+2)", {0x34, 0x02}, 0x2400, 0x2402, 0x7F, 0x01, 0x80, 0x95, true},
        {"DEC (X-1)", {0x35, 0xFF}, 0x2400, 0x23FF, 0x80, 0x00, 0x7F, 0x16, true},
        {"INC (X+1) wraps", {0x34, 0x01}, 0xFFFF, 0x0000, 0xFF, 0x00, 0x00, 0x50, true},
        {"LD (X-2),n", {0x36, 0xFE, 0x55}, 0x1000, 0x0FFE, 0x00, 0xC3, 0x55, 0xC3, false},
    };
    for (const Index& ix : kBoth) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " with " << ix.name);
            CpuRegisters r = busy_state(ix);
            (r.*ix.x).set(c.x);
            r.AF.lo = c.f;
            machine.mem[c.address] = c.byte;
            std::vector<uint8_t> code{ix.prefix};
            code.insert(code.end(), c.bytes.begin(), c.bytes.end());
            load(kOrg, code);
            step_once(r);
            CpuRegisters want = r;
            want.AF.lo = c.want_f;
            want.PC.set(static_cast<uint16_t>(kOrg + code.size()));
            EXPECT_EQ(to_string(live_regs), to_string(want));
            Log accesses;
            // INC and DEC log a read of the old byte followed by a write of the new one to the
            // same address.
            if (c.reads) accesses.push_back(rd(c.address, c.byte));
            accesses.push_back(wr(c.address, c.want_byte));
            EXPECT_EQ(text(machine.log), text(fetched(kOrg, code) + accesses));
        }
    }
}

// Guards the tables against gaps: 14 whole-register opcodes, 24 half loads, 6 half operations, 24
// accumulator forms, 7 indexed loads and the 10 below make 85. As sets are compared, a byte
// missing on either side fails.
TEST(IndexGroup, CasesCoverEverySubstitutedByte) {
    std::set<uint8_t> covered;
    for (const PairCase& c : pair_cases) covered.insert(c.bytes[0]);
    for (const HalfLoad& c : half_loads) covered.insert(c.op);
    for (const HalfOp& c : half_ops) covered.insert(c.bytes[0]);
    for (const AluCase& c : alu_cases) covered.insert({c.with_xh, c.with_xl, c.with_mem});
    for (const IndexedLoad& c : indexed_loads) covered.insert(c.op);
    // These are the seven stores and the INC, DEC and immediate store of (X+d). Their tables are
    // local to their tests, so the list is repeated by hand and must follow any change there.
    covered.insert({0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x34, 0x35, 0x36});
    EXPECT_EQ(covered, std::set<uint8_t>(substituted_bytes.begin(), substituted_bytes.end()));
}

// ---------------------------------------------------------------------------
// Every other byte runs as without the prefix

// A random machine: memory, ports and registers from a fixed seed.
CpuRegisters random_machine(std::mt19937& rng, bool iff1) {
    CpuRegisters r;
    reset_machine(r);
    for (auto& b : machine.mem) b = static_cast<uint8_t>(rng());
    for (auto& b : machine.port_value) b = static_cast<uint8_t>(rng());
    for (RegPair* p : {&r.AF, &r.BC, &r.DE, &r.HL, &r.IX, &r.IY, &r.SP, &r.AF_alt, &r.BC_alt,
                       &r.DE_alt, &r.HL_alt})
        p->set(static_cast<uint16_t>(rng()));
    r.I = static_cast<uint8_t>(rng());
    // IFF1 is the caller's choice, while only the IM1 and IFF2 bits are left to chance.
    r.IFF = static_cast<uint8_t>((iff1 ? IFF1 : 0) | (rng() & (IM1 | IFF2)));
    return r;
}

// Everything is held by value, so the first run's result outlives the second run, which reuses the
// same global machine.
struct Outcome {
    bool continued;
    CpuRegisters regs;
    Log log;
    std::array<uint8_t, 0x10000> mem;
    int32_t countdown;
};

// mem and ports must be copies, not the machine's own arrays, since the run can alter those.
// Memory, ports and log are put in place before the core starts, so that two calls begin alike.
Outcome run_one(const CpuRegisters& r, const std::array<uint8_t, 0x10000>& mem,
                const std::array<uint8_t, 0x100>& ports) {
    machine.mem = mem;
    machine.port_value = ports;
    machine.log.clear();
    cpu_start(r);
    const bool continued = cpu_step();
    return {continued, live_regs, machine.log, machine.mem, instr_countdown};
}

TEST(IndexGroup, UnchangedBytesRunAsTheBaseInstructionOneByteLater) {
    std::vector<uint8_t> unchanged;
    for (int b = 0; b < 256; ++b)
        if (!is_substituted(static_cast<uint8_t>(b)) && b != 0xCB && b != 0xDD && b != 0xED && b != 0xFD)
            unchanged.push_back(static_cast<uint8_t>(b));
    // 256 less the 85 substituted bytes and the 4 prefixes is 167. A duplicate entry in
    // substituted_bytes would raise this number and be caught here.
    ASSERT_EQ(unchanged.size(), 167u);

    // The opcode sits at 0x1000 in both runs; the prefixed run starts one byte
    // earlier on the prefix, so every operand byte is at the same address.
    constexpr uint16_t op_at = 0x1000;
    std::mt19937 rng(20261222);
    for (const Index& ix : kBoth) {
        for (int trial = 0; trial < 6; ++trial) {
            CpuRegisters r = random_machine(rng, trial % 2 == 0);
            // Trials 0 and 1 clear all flags, 2 and 3 set them all, and 4 and 5 keep the random
            // ones. Interrupts are enabled in even trials, so each pair runs with them both on and
            // off.
            r.AF.lo = trial < 2 ? 0x00 : trial < 4 ? 0xFF : r.AF.lo;  // both ways of every condition
            for (uint8_t b : unchanged) {
                SCOPED_TRACE(testing::Message() << ix.name << " " << hex_digits(b) << " trial " << trial);
                machine.mem[op_at - 1] = ix.prefix;
                machine.mem[op_at] = b;
                // The snapshot is taken after both bytes are planted and is used for both runs.
                // Writes made by earlier opcodes stay in memory for later ones, which does no harm
                // because each pair starts from its own snapshot.
                const auto mem = machine.mem;
                const auto ports = machine.port_value;

                CpuRegisters plain = r;
                plain.PC.set(op_at);
                const Outcome base = run_one(plain, mem, ports);
                CpuRegisters prefixed = r;
                // Once the prefix is read, PC stands at op_at as in the plain run. Relative jumps,
                // return addresses and operands must then come out the same, with no correction
                // for the extra byte.
                prefixed.PC.set(op_at - 1);
                const Outcome indexed = run_one(prefixed, mem, ports);

                EXPECT_EQ(indexed.continued, base.continued);
                EXPECT_EQ(to_string(indexed.regs), to_string(base.regs));
                // The prefix fetch is the only permitted difference. The countdown below must
                // match too, so the prefix does not count as an instruction of its own.
                EXPECT_EQ(text(indexed.log), text(Log{rd(op_at - 1, ix.prefix)} + base.log));
                // Compared with == inside EXPECT_TRUE so that a mismatch does not print two 64 KB
                // arrays.
                EXPECT_TRUE(indexed.mem == base.mem);
                EXPECT_EQ(indexed.countdown, base.countdown);
                if (testing::Test::HasFailure()) return;  // one broken byte is enough to read
            }
        }
    }
}

// ---------------------------------------------------------------------------
// HALT, hand-backs and the undefined DD ED / FD ED

TEST(IndexGroup, PrefixedHaltStaysOnTheHaltByte) {
    for (const Index& ix : kBoth) {
        SCOPED_TRACE(ix.name);
        CpuRegisters r = busy_state(ix);
        r.IFF = IFF1;  // mode 0
        load(kOrg, {ix.prefix, 0x76});
        cpu_start(r);
        ASSERT_TRUE(cpu_step());
        // While halted, PC rests on the HALT byte itself and not on the prefix, so the next step
        // reads 0x76 directly.
        EXPECT_EQ(live_regs.PC.word(), kOrg + 1);
        EXPECT_EQ(live_regs.IFF, IFF1 | HALTED);
        ASSERT_TRUE(cpu_step());  // the HALT byte again, now without the prefix
        EXPECT_EQ(live_regs.PC.word(), kOrg + 1);
        interrupt_pending.store(1);
        machine.vectors = {0x0010};
        ASSERT_TRUE(cpu_step());
        EXPECT_EQ(live_regs.PC.word(), 0x0010);
        // Accepting the interrupt ends the halt and clears IFF1. The pushed address is 0x8002,
        // high byte at 0xDFFF, so a return would continue after the HALT instead of entering it
        // again.
        EXPECT_EQ(live_regs.IFF, IFF2);
        EXPECT_EQ(machine.mem[0xDFFF], 0x80);  // return address: past the HALT
        EXPECT_EQ(machine.mem[0xDFFE], 0x02);

        // With interrupts disabled the core does not stay halted: PC moves past both bytes and
        // HALTED is not set.
        CpuRegisters disabled = busy_state(ix);
        disabled.IFF = 0;
        load(kOrg, {ix.prefix, 0x76});
        ASSERT_TRUE(run_steps(disabled, 1));
        EXPECT_EQ(live_regs.PC.word(), kOrg + 2);
        EXPECT_EQ(live_regs.IFF, 0);
    }
}

TEST(IndexGroup, SecondPrefixIsHandedBackAndOnlyTheLastCounts) {
    struct Case {
        std::vector<uint8_t> prefixes;
        RegPair CpuRegisters::*loaded;
    };
    const Case cases[] = {
        {{0xDD, 0xDD}, &CpuRegisters::IX},
        {{0xDD, 0xFD}, &CpuRegisters::IY},
        {{0xFD, 0xDD}, &CpuRegisters::IX},
        {{0xFD, 0xFD}, &CpuRegisters::IY},
        {{0xDD, 0xFD, 0xDD}, &CpuRegisters::IX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << hex_digits(c.prefixes[0]) << " " << hex_digits(c.prefixes[1])
                                        << " x" << c.prefixes.size());
        CpuRegisters r = busy_state(kIX);
        std::vector<uint8_t> code = c.prefixes;
        code.insert(code.end(), {0x21, 0x00, 0x24});
        load(kOrg, code);
        cpu_start(r);
        Log want_log;
        // Each step but the last reads two prefixes and puts the second back, so a handed-back
        // prefix appears twice in the log. The countdown stays at 10000, as no instruction has
        // been completed yet.
        for (size_t i = 1; i < c.prefixes.size(); ++i) {
            ASSERT_TRUE(cpu_step());
            EXPECT_EQ(live_regs.PC.word(), kOrg + i);  // on the handed-back prefix
            EXPECT_EQ(instr_countdown, 10000);
            want_log = want_log + fetched(static_cast<uint16_t>(kOrg + i - 1), {c.prefixes[i - 1], c.prefixes[i]});
        }
        ASSERT_TRUE(cpu_step());
        const uint16_t last = static_cast<uint16_t>(kOrg + c.prefixes.size() - 1);
        want_log = want_log + fetched(last, {c.prefixes.back(), 0x21, 0x00, 0x24});
        CpuRegisters want = r;
        (want.*c.loaded).set(0x2400);
        // The last prefix and the three bytes of the load make four. With three prefixes, last is
        // 0x8002 and PC ends at 0x8006.
        want.PC.set(static_cast<uint16_t>(last + 4));
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(instr_countdown, 9999);
        EXPECT_EQ(text(machine.log), text(want_log));
    }
}

// The interrupt comes in after the first DD is dropped, and the pushed address is 0x8001, the
// second DD. Resuming one byte later would lose the prefix and load HL instead of IX.
TEST(IndexGroup, InterruptIsTakenBetweenHandedBackPrefixes) {
    CpuRegisters r = busy_state(kIX);
    r.IFF = IFF1;  // mode 0: the vector is the address
    load(kOrg, {0xDD, 0xDD, 0x21, 0x00, 0x24});
    load(0x0008, {0xC9});  // RET
    cpu_start(r);
    interrupt_pending.store(1);
    machine.vectors = {0x0008};
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0008);
    EXPECT_EQ(machine.mem[0xDFFF], 0x80);  // pushed: the second DD
    EXPECT_EQ(machine.mem[0xDFFE], 0x01);
    EXPECT_EQ(live_regs.IX.word(), 0x4C21);
    ASSERT_TRUE(cpu_step());  // RET
    EXPECT_EQ(live_regs.PC.word(), kOrg + 1);
    ASSERT_TRUE(cpu_step());  // DD 21 00 24
    EXPECT_EQ(live_regs.IX.word(), 0x2400);
    EXPECT_EQ(live_regs.PC.word(), kOrg + 5);
}

// Unlike a second DD or FD, the ED is consumed: PC moves on by two, the countdown drops by one,
// and the byte after it is not fetched in that step. It then runs neither as an ED instruction nor
// as a load from an index half.
TEST(IndexGroup, PrefixThenEdIsSkippedAndTheRestRunsAfresh) {
    for (const Index& ix : kBoth) {
        SCOPED_TRACE(ix.name);
        CpuRegisters r = busy_state(ix);
        load(kOrg, {ix.prefix, 0xED, 0x44});
        cpu_start(r);
        const std::string printed = capture_stdout([] { ASSERT_TRUE(cpu_step()); });
        CpuRegisters want = r;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(fetched(kOrg, {ix.prefix, 0xED})));
        EXPECT_EQ(instr_countdown, 9999);
        EXPECT_EQ(printed, "");
        ASSERT_TRUE(cpu_step());  // 0x44 alone: LD B,H
        want.BC.hi = want.HL.hi;
        want.PC.set(kOrg + 3);
        EXPECT_EQ(to_string(live_regs), to_string(want));
    }
}

// The address in the line is that of the prefix, in capital hex without leading zeros, so 0x0042
// prints as 42.
TEST(IndexGroup, TrapLineForPrefixThenEd) {
    struct Case {
        const Index& ix;
        uint16_t at;  // address of the prefix
        const char* line;
    };
    const Case cases[] = {
        {kIX, 0x8000, "Unrecognized instruction: DD ED at PC=8000\n"},
        {kIY, 0x8000, "Unrecognized instruction: FD ED at PC=8000\n"},
        {kIX, 0x0042, "Unrecognized instruction: DD ED at PC=42\n"},
        {kIY, 0xFFFF, "Unrecognized instruction: FD ED at PC=FFFF\n"},  // ED at 0x0000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CpuRegisters r = busy_state(c.ix);
        r.PC.set(c.at);
        // The cast wraps 0xFFFF + 1 to 0x0000, so the last case splits the pair across the end of
        // memory and finishes with PC at 0x0001.
        const uint16_t ed_at = static_cast<uint16_t>(c.at + 1);
        machine.mem[c.at] = c.ix.prefix;
        machine.mem[ed_at] = 0xED;
        const std::string printed = capture_stdout([&] {
            // The flag has to be set before the step. Even then the bytes are skipped as in the
            // untrapped case and the run goes on.
            trap_bad_opcodes = true;
            step_once(r);
        });
        EXPECT_EQ(printed, c.line);
        CpuRegisters want = r;
        want.PC.set(static_cast<uint16_t>(c.at + 2));
        EXPECT_EQ(to_string(live_regs), to_string(want));
        // The line's ED is read back from memory once more.
        EXPECT_EQ(text(machine.log), text(Log{rd(c.at, c.ix.prefix), rd(ed_at, 0xED), rd(ed_at, 0xED)}));
    }
}

}  // namespace
