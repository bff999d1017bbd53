// The shared arithmetic and flag rules, through the instructions that use them:
// the eight accumulator rules, INC/DEC of a byte, ADD HL, DAA, CPL/SCF/CCF, the
// four accumulator rotates, and the operand and stack transfers at the ends of
// the address space.
//
// Each rule has hand-worked cases, and where every input can be swept the sweep
// is checked against a bit-level model (a ripple-carry adder, bit arrays for the
// rotates, nibble digits for DAA) rather than the rules' own formulas.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "test_hooks.h"

namespace {

constexpr uint8_t FS = 0x80, FZ = 0x40, FH = 0x10, FV = 0x04, FN = 0x02, FC = 0x01;

int ones_in(uint32_t v, int width) {
    int n = 0;
    for (int i = 0; i < width; ++i) n += (v >> i) & 1;
    return n;
}

// Ripple-carry adder over `width` bits: a + b + carry_in. Returns the sum and
// the carries out of bit 3, bit 11, the top bit, and into the top bit.
struct Ripple {
    uint32_t sum = 0;
    int carry3 = 0, carry11 = 0, carry_out = 0, carry_into_top = 0;
};
Ripple ripple(uint32_t a, uint32_t b, int carry_in, int width) {
    Ripple out;
    int carry = carry_in;
    for (int i = 0; i < width; ++i) {
        int x = (a >> i) & 1, y = (b >> i) & 1;
        if (i == width - 1) out.carry_into_top = carry;
        out.sum |= static_cast<uint32_t>(x ^ y ^ carry) << i;
        carry = (x & y) | (x & carry) | (y & carry);
        if (i == 3) out.carry3 = carry;
        if (i == 11) out.carry11 = carry;
    }
    out.carry_out = carry;
    return out;
}

uint8_t sz_bits(uint8_t r) { return (r & 0x80 ? FS : 0) | (r == 0 ? FZ : 0); }
uint8_t parity_bit(uint8_t r) { return ones_in(r, 8) % 2 == 0 ? FV : 0; }

// Model of the eight accumulator rules. Subtraction is addition of the
// complement with the carry inverted, so borrows are missing carries.
struct AluResult {
    uint8_t a, f;
};
AluResult alu_model(int op, uint8_t a, uint8_t v, int c) {
    switch (op) {
        case 0:  // ADD
        case 1: {  // ADC
            Ripple s = ripple(a, v, op == 1 ? c : 0, 8);
            auto r = static_cast<uint8_t>(s.sum);
            uint8_t f = sz_bits(r) | (s.carry3 ? FH : 0) |
                        (s.carry_into_top != s.carry_out ? FV : 0) | (s.carry_out ? FC : 0);
            return {r, f};
        }
        case 2:  // SUB
        case 3:  // SBC
        case 7: {  // CP
            int borrow_in = op == 3 ? c : 0;
            Ripple s = ripple(a, static_cast<uint8_t>(~v), 1 - borrow_in, 8);
            auto r = static_cast<uint8_t>(s.sum);
            uint8_t f = sz_bits(r) | (s.carry3 ? 0 : FH) |
                        (s.carry_into_top != s.carry_out ? FV : 0) | FN | (s.carry_out ? 0 : FC);
            return {op == 7 ? a : r, f};
        }
        default: {
            uint8_t r = 0;
            for (int i = 0; i < 8; ++i) {
                int x = (a >> i) & 1, y = (v >> i) & 1;
                int bit = op == 4 ? (x & y) : op == 5 ? (x ^ y) : (x | y);
                r |= static_cast<uint8_t>(bit << i);
            }
            return {r, static_cast<uint8_t>(sz_bits(r) | parity_bit(r) | (op == 4 ? FH : 0))};
        }
    }
}

struct Outcome {
    CpuRegisters regs;
    std::vector<HookCall> log;
};

// Runs `steps` instructions loaded at 0 from a fresh machine.
template <typename Setup>
Outcome run_program(std::initializer_list<uint8_t> code, Setup setup, int steps = 1) {
    CpuRegisters r;
    reset_machine(r);
    load(0, code);
    setup(r);
    run_steps(r, steps);
    return {live_regs, machine.log};
}

Outcome run_with_af(std::initializer_list<uint8_t> code, uint8_t a, uint8_t f, int steps = 1) {
    return run_program(code, [&](CpuRegisters& r) {
        r.AF.hi = a;
        r.AF.lo = f;
    }, steps);
}

const char* const alu_names[] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};

TEST(AccumulatorRules, WorkedValues) {
    struct Case {
        int op;  // y of the immediate form 0xC6 + 8y
        uint8_t a, v, f_in, a_out, f_out;
    };
    const Case cases[] = {
        {0, 0x7F, 0x01, 0x00, 0x80, 0x94},  // overflow into the sign, half carry
        {0, 0xFF, 0x01, 0x00, 0x00, 0x51},  // zero, half carry, carry
        {0, 0x80, 0x80, 0x00, 0x00, 0x45},  // two negatives overflow to zero
        {0, 0x12, 0x34, 0xFF, 0x46, 0x00},  // no flags, and 0x28 of the old F gone
        {1, 0x0F, 0x00, 0x01, 0x10, 0x10},  // the carry makes the half carry
        {1, 0xFF, 0x00, 0x01, 0x00, 0x51},
        {1, 0x7F, 0x00, 0x01, 0x80, 0x94},
        {1, 0x01, 0x01, 0xFE, 0x02, 0x00},  // carry clear: plain add
        {2, 0x00, 0x01, 0x00, 0xFF, 0x93},
        {2, 0x80, 0x01, 0x00, 0x7F, 0x16},
        {2, 0x45, 0x45, 0xFF, 0x00, 0x42},
        {2, 0x10, 0x20, 0x00, 0xF0, 0x83},
        {3, 0x00, 0x00, 0x01, 0xFF, 0x93},
        {3, 0x80, 0x00, 0x01, 0x7F, 0x16},
        {3, 0x10, 0x0F, 0x01, 0x00, 0x52},  // 0x10 - 0x0F - 1: zero, half borrow
        {3, 0x05, 0x03, 0xFE, 0x02, 0x02},  // carry clear: plain subtract
        {4, 0xF0, 0x0F, 0x00, 0x00, 0x54},
        {4, 0xFF, 0x81, 0x00, 0x81, 0x94},
        {4, 0xFF, 0x01, 0xFF, 0x01, 0x10},
        {5, 0xFF, 0x7F, 0x00, 0x80, 0x80},
        {5, 0x5A, 0x5A, 0xFF, 0x00, 0x44},
        {5, 0x01, 0x02, 0x00, 0x03, 0x04},
        {6, 0x00, 0x00, 0xFF, 0x00, 0x44},
        {6, 0x80, 0x01, 0x00, 0x81, 0x84},
        {6, 0x01, 0x00, 0x00, 0x01, 0x00},
        {7, 0x10, 0x20, 0x00, 0x10, 0x83},
        {7, 0x28, 0x28, 0x00, 0x28, 0x42},  // the operand's 0x20 and 0x08 stay out of F
        {7, 0x80, 0x01, 0x00, 0x80, 0x16},
        {7, 0x7F, 0xFF, 0x00, 0x7F, 0x87},  // 0x7F - (-1) overflows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << alu_names[c.op] << " A=0x" << std::hex << int(c.a)
                                        << " v=0x" << int(c.v) << " F=0x" << int(c.f_in));
        Outcome o = run_with_af({static_cast<uint8_t>(0xC6 + 8 * c.op), c.v}, c.a, c.f_in);
        EXPECT_EQ(o.regs.AF.hi, c.a_out);
        EXPECT_EQ(o.regs.AF.lo, c.f_out);
    }
}

// SUB A, CP A and XOR A need no special case: they fall out of the general rules.
TEST(AccumulatorRules, SelfOperandForms) {
    struct Case {
        uint8_t opcode, a_out, f_out;
    };
    const Case cases[] = {{0x97, 0x00, 0x42}, {0xBF, 0x9C, 0x42}, {0xAF, 0x00, 0x44},
                          {0x87, 0x38, 0x15}, {0xA7, 0x9C, 0x94}, {0xB7, 0x9C, 0x84}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(c.opcode));
        Outcome o = run_with_af({c.opcode}, 0x9C, 0xFF);
        EXPECT_EQ(o.regs.AF.hi, c.a_out);
        EXPECT_EQ(o.regs.AF.lo, c.f_out);
    }
}

TEST(AccumulatorRules, EveryOperandPairAgainstBitModel) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    const uint8_t f_inputs[] = {0x00, 0xFE, 0x01, 0xFF};
    for (int op = 0; op < 8; ++op) {
        machine.mem[0] = static_cast<uint8_t>(0xC6 + 8 * op);
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v)
                for (uint8_t f : f_inputs) {
                    machine.mem[1] = static_cast<uint8_t>(v);
                    r.AF.hi = static_cast<uint8_t>(a);
                    r.AF.lo = f;
                    run_steps(r, 1);
                    AluResult want = alu_model(op, r.AF.hi, machine.mem[1], f & 1);
                    if (live_regs.AF.hi != want.a || live_regs.AF.lo != want.f) {
                        ADD_FAILURE() << alu_names[op] << std::hex << " A=0x" << a << " v=0x" << v
                                      << " F=0x" << int(f) << ": got A=0x" << int(live_regs.AF.hi)
                                      << " F=0x" << int(live_regs.AF.lo) << ", want A=0x"
                                      << int(want.a) << " F=0x" << int(want.f);
                        return;
                    }
                }
    }
}

TEST(IncDecRules, WorkedValues) {
    struct Case {
        uint8_t opcode;  // INC B 0x04, DEC B 0x05
        uint8_t x, x_out, flags;  // flags without the carry, which is kept
    };
    const Case cases[] = {
        {0x04, 0x7F, 0x80, 0x94}, {0x04, 0xFF, 0x00, 0x50}, {0x04, 0x0F, 0x10, 0x10},
        {0x04, 0x00, 0x01, 0x00}, {0x04, 0x80, 0x81, 0x80}, {0x05, 0x80, 0x7F, 0x16},
        {0x05, 0x01, 0x00, 0x42}, {0x05, 0x00, 0xFF, 0x92}, {0x05, 0x10, 0x0F, 0x12},
        {0x05, 0x02, 0x01, 0x02},
    };
    for (const Case& c : cases)
        for (uint8_t f_in : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x28}, uint8_t{0xFE}}) {
            SCOPED_TRACE(testing::Message() << std::hex << "opcode 0x" << int(c.opcode) << " x=0x"
                                            << int(c.x) << " F=0x" << int(f_in));
            Outcome o = run_program({c.opcode}, [&](CpuRegisters& r) {
                r.BC.hi = c.x;
                r.AF.lo = f_in;
            });
            EXPECT_EQ(o.regs.BC.hi, c.x_out);
            EXPECT_EQ(o.regs.AF.lo, c.flags | (f_in & FC));
        }
}

TEST(IncDecRules, EveryByteAgainstBitModel) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    for (int dec = 0; dec < 2; ++dec) {
        machine.mem[0] = dec ? 0x3D : 0x3C;  // DEC A, INC A
        for (int x = 0; x < 256; ++x)
            for (uint8_t f_in : {uint8_t{0x00}, uint8_t{0xFF}}) {
                r.AF.hi = static_cast<uint8_t>(x);
                r.AF.lo = f_in;
                run_steps(r, 1);
                AluResult m = alu_model(dec ? 2 : 0, static_cast<uint8_t>(x), 1, 0);
                uint8_t want_f = static_cast<uint8_t>((m.f & ~FC) | (f_in & FC));
                ASSERT_EQ(live_regs.AF.hi, m.a) << "dec=" << dec << " x=" << x;
                ASSERT_EQ(live_regs.AF.lo, want_f) << "dec=" << dec << " x=" << x;
            }
    }
}

TEST(Add16Rule, WorkedValues) {
    struct Case {
        uint16_t hl, bc;
        uint8_t f_in;
        uint16_t hl_out;
        uint8_t f_out;
    };
    const Case cases[] = {
        {0x0FFF, 0x0001, 0x40, 0x1000, 0x50},  // H from bit 11, Z kept
        {0x0FFF, 0x0001, 0x00, 0x1000, 0x10},
        {0xFFFF, 0x0001, 0x00, 0x0000, 0x11},  // zero result, Z still clear
        {0xFFFF, 0x0001, 0xFF, 0x0000, 0xFD},  // S, Z, P/V, 0x20, 0x08 kept; N cleared
        {0x8000, 0x8000, 0x02, 0x0000, 0x01},  // carry alone, N cleared
        {0x1234, 0x0100, 0xC4, 0x1334, 0xC4},
        {0x00FF, 0x0001, 0x00, 0x0100, 0x00},  // a carry out of bit 7 is not H
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "HL=0x" << c.hl << " BC=0x" << c.bc
                                        << " F=0x" << int(c.f_in));
        Outcome o = run_program({0x09}, [&](CpuRegisters& r) {
            r.HL.set(c.hl);
            r.BC.set(c.bc);
            r.AF.lo = c.f_in;
        });
        EXPECT_EQ(o.regs.HL.word(), c.hl_out);
        EXPECT_EQ(o.regs.AF.lo, c.f_out);
        EXPECT_EQ(o.regs.BC.word(), c.bc);
    }
}

TEST(Add16Rule, SpreadOfWordsAgainstRippleAdder) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    machine.mem[0] = 0x19;  // ADD HL,DE
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint16_t>(seed >> 8);
    };
    for (int i = 0; i < 20000; ++i) {
        uint16_t hl = next(), de = next();
        uint8_t f_in = static_cast<uint8_t>(next());
        r.HL.set(hl);
        r.DE.set(de);
        r.AF.lo = f_in;
        run_steps(r, 1);
        Ripple s = ripple(hl, de, 0, 16);
        uint8_t want_f = static_cast<uint8_t>((f_in & (FS | FZ | 0x20 | 0x08 | FV)) |
                                              (s.carry11 ? FH : 0) | (s.carry_out ? FC : 0));
        ASSERT_EQ(live_regs.HL.word(), static_cast<uint16_t>(s.sum)) << hl << " + " << de;
        ASSERT_EQ(live_regs.AF.lo, want_f) << hl << " + " << de << " F=" << int(f_in);
    }
}

// Every row of both DAA tables, with the boundaries of the addition rows.
TEST(DaaRule, EveryTableRow) {
    struct Case {
        uint8_t a, f_in, a_out, f_out;
    };
    const Case cases[] = {
        // after an addition: N clear
        {0x45, 0x00, 0x45, 0x00},  // C0 H0, lo <= 9, A <= 0x9F: nothing to add
        {0x99, 0x00, 0x99, 0x84},
        {0x90, 0x00, 0x90, 0x84},
        {0xA3, 0x00, 0x03, 0x05},  // C0 H0, lo <= 9, A > 0x9F: +0x60, carry
        {0xA0, 0x00, 0x00, 0x45},
        {0x8A, 0x00, 0x90, 0x84},  // C0 H0, lo > 9, A <= 0x8F: +0x06
        {0x8F, 0x00, 0x95, 0x84},
        {0x9A, 0x00, 0x00, 0x45},  // C0 H0, lo > 9, A > 0x8F: +0x66, carry
        {0xFF, 0x00, 0x65, 0x05},
        {0x22, 0x10, 0x28, 0x04},  // C0 H1, A <= 0x9F: +0x06, H cleared
        {0x9F, 0x10, 0xA5, 0x84},
        {0xA0, 0x10, 0x06, 0x05},  // C0 H1, A > 0x9F: +0x66, carry
        {0x12, 0x01, 0x72, 0x05},  // C1 H0, lo <= 9: +0x60
        {0x1B, 0x01, 0x81, 0x85},  // C1 H0, lo > 9: +0x66
        {0x00, 0x11, 0x66, 0x05},  // C1 H1: +0x66
        // after a subtraction: N set, only C and H decide
        {0x47, 0x02, 0x47, 0x06},  // C0 H0: nothing
        {0xFF, 0x02, 0xFF, 0x86},  //   not even for a digit above 9
        {0x0F, 0x12, 0x09, 0x06},  // C0 H1: -0x06
        {0xF3, 0x03, 0x93, 0x87},  // C1 H0: -0x60
        {0x00, 0x13, 0x9A, 0x87},  // C1 H1: -0x66
    };
    for (const Case& c : cases)
        for (uint8_t extra : {uint8_t{0x00}, uint8_t{0xEC}}) {  // S Z 0x20 0x08 P/V of the old F
            SCOPED_TRACE(testing::Message() << std::hex << "A=0x" << int(c.a) << " F=0x"
                                            << int(c.f_in | extra));
            Outcome o = run_with_af({0x27}, c.a, static_cast<uint8_t>(c.f_in | extra));
            EXPECT_EQ(o.regs.AF.hi, c.a_out);
            EXPECT_EQ(o.regs.AF.lo, c.f_out);
        }
}

TEST(DaaRule, AfterTheArithmeticThatFeedsIt) {
    struct Case {
        uint8_t a, opcode, v, a_out, f_out;
    };
    const Case cases[] = {
        {0x15, 0xC6, 0x27, 0x42, 0x04},  // 15 + 27 = 42
        {0x99, 0xC6, 0x01, 0x00, 0x45},  // 99 + 1 = 100
        {0x90, 0xC6, 0x90, 0x80, 0x81},  // 90 + 90 = 180
        {0x10, 0xD6, 0x01, 0x09, 0x06},  // 10 - 1 = 9
        {0x00, 0xD6, 0x01, 0x99, 0x87},  // 0 - 1 = 99, borrow
        {0x38, 0xCE, 0x49, 0x88, 0x84},  // 38 + 49 + carry 1 = 88 (F in has C)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "A=0x" << int(c.a) << " op 0x"
                                        << int(c.opcode) << " 0x" << int(c.v));
        Outcome o = run_with_af({c.opcode, c.v, 0x27}, c.a, 0x01, 2);
        EXPECT_EQ(o.regs.AF.hi, c.a_out);
        EXPECT_EQ(o.regs.AF.lo, c.f_out);
    }
}

// Digit-wise model: after an addition the low digit is corrected when it is
// over 9 or H is set, the high digit when C is set, when it is over 9, or when
// it is 9 with a low digit over 9 and no H. After a subtraction H and C alone
// choose the corrections.
TEST(DaaRule, EveryAccumulatorAndFlagStateAgainstDigitModel) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    machine.mem[0] = 0x27;
    for (int a = 0; a < 256; ++a)
        for (int bits = 0; bits < 8; ++bits) {
            const bool n = bits & 1, c = bits & 2, h = bits & 4;
            const int lo = a & 0x0F, hi = a >> 4;
            int correction = 0;
            bool carry;
            if (!n) {
                bool fix_lo = h || lo > 9;
                bool fix_hi = c || hi > 9 || (hi == 9 && lo > 9 && !h);
                correction = (fix_lo ? 0x06 : 0) + (fix_hi ? 0x60 : 0);
                carry = fix_hi;
            } else {
                correction = -((h ? 0x06 : 0) + (c ? 0x60 : 0));
                carry = c;
            }
            auto result = static_cast<uint8_t>(a + correction);
            uint8_t want_f = static_cast<uint8_t>(sz_bits(result) | parity_bit(result) |
                                                  (n ? FN : 0) | (carry ? FC : 0));
            r.AF.hi = static_cast<uint8_t>(a);
            r.AF.lo = static_cast<uint8_t>((n ? FN : 0) | (c ? FC : 0) | (h ? FH : 0) | 0x28);
            run_steps(r, 1);
            ASSERT_EQ(live_regs.AF.hi, result) << "A=" << a << " N C H=" << n << c << h;
            ASSERT_EQ(live_regs.AF.lo, want_f) << "A=" << a << " N C H=" << n << c << h;
        }
}

TEST(AccumulatorSpecials, CplScfCcf) {
    struct Case {
        const char* name;
        uint8_t opcode, a, f_in, a_out, f_out;
    };
    const Case cases[] = {
        {"CPL", 0x2F, 0x5A, 0x00, 0xA5, 0x12}, {"CPL", 0x2F, 0xFF, 0xFF, 0x00, 0xFF},
        {"CPL", 0x2F, 0x00, 0x28, 0xFF, 0x3A}, {"CPL", 0x2F, 0x0F, 0xC5, 0xF0, 0xD7},
        {"SCF", 0x37, 0x12, 0xFF, 0x12, 0xED}, {"SCF", 0x37, 0x12, 0x00, 0x12, 0x01},
        {"SCF", 0x37, 0x12, 0x12, 0x12, 0x01}, {"SCF", 0x37, 0x12, 0x28, 0x12, 0x29},
        {"CCF", 0x3F, 0x12, 0xFF, 0x12, 0xFC}, {"CCF", 0x3F, 0x12, 0x00, 0x12, 0x01},
        {"CCF", 0x3F, 0x12, 0x29, 0x12, 0x38}, {"CCF", 0x3F, 0x12, 0xC6, 0x12, 0xC5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << std::hex << " A=0x" << int(c.a) << " F=0x"
                                        << int(c.f_in));
        Outcome o = run_with_af({c.opcode}, c.a, c.f_in);
        EXPECT_EQ(o.regs.AF.hi, c.a_out);
        EXPECT_EQ(o.regs.AF.lo, c.f_out);
    }
}

TEST(AccumulatorRotates, WorkedValues) {
    struct Case {
        const char* name;
        uint8_t opcode, a, f_in, a_out, f_out;
    };
    const Case cases[] = {
        {"RLCA", 0x07, 0x81, 0x00, 0x03, 0x01}, {"RLCA", 0x07, 0x01, 0xFF, 0x02, 0xEC},
        {"RLCA", 0x07, 0x00, 0x00, 0x00, 0x00},  // a zero result does not set Z
        {"RRCA", 0x0F, 0x01, 0x00, 0x80, 0x01}, {"RRCA", 0x0F, 0x02, 0x13, 0x01, 0x00},
        {"RLA", 0x17, 0x80, 0x00, 0x00, 0x01},  {"RLA", 0x17, 0x01, 0x01, 0x03, 0x00},
        {"RLA", 0x17, 0x00, 0x29, 0x01, 0x28},
        {"RRA", 0x1F, 0x01, 0x00, 0x00, 0x01},  {"RRA", 0x1F, 0x00, 0xFF, 0x80, 0xEC},
        {"RRA", 0x1F, 0xFE, 0xC4, 0x7F, 0xC4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << std::hex << " A=0x" << int(c.a) << " F=0x"
                                        << int(c.f_in));
        Outcome o = run_with_af({c.opcode}, c.a, c.f_in);
        EXPECT_EQ(o.regs.AF.hi, c.a_out);
        EXPECT_EQ(o.regs.AF.lo, c.f_out);
    }
}

// Bit-array model of the four rotates: the bits move one place, the one that
// falls off goes to C, the one that comes in is the other end (RLCA, RRCA) or
// the old carry (RLA, RRA).
TEST(AccumulatorRotates, EveryAccumulatorAgainstBitModel) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    const uint8_t opcodes[] = {0x07, 0x0F, 0x17, 0x1F};
    for (int which = 0; which < 4; ++which) {
        machine.mem[0] = opcodes[which];
        const bool left = which % 2 == 0, through_carry = which >= 2;
        for (int a = 0; a < 256; ++a)
            for (uint8_t f_in : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x01}, uint8_t{0xFE}}) {
                std::array<int, 8> bits{}, moved{};
                for (int i = 0; i < 8; ++i) bits[i] = (a >> i) & 1;
                int out = left ? bits[7] : bits[0];
                int in = through_carry ? (f_in & 1) : out;
                for (int i = 0; i < 8; ++i) {
                    int from = left ? i - 1 : i + 1;
                    moved[i] = (from < 0 || from > 7) ? in : bits[from];
                }
                uint8_t want_a = 0;
                for (int i = 0; i < 8; ++i) want_a |= static_cast<uint8_t>(moved[i] << i);
                uint8_t want_f = static_cast<uint8_t>((f_in & (FS | FZ | 0x20 | 0x08 | FV)) | out);
                r.AF.hi = static_cast<uint8_t>(a);
                r.AF.lo = f_in;
                run_steps(r, 1);
                ASSERT_EQ(live_regs.AF.hi, want_a) << "opcode " << int(opcodes[which]) << " A=" << a;
                ASSERT_EQ(live_regs.AF.lo, want_f) << "opcode " << int(opcodes[which]) << " A=" << a;
            }
    }
}

// Operand fetches and stack transfers are byte by byte, low byte first, and
// wrap at the ends of the address space.
TEST(OperandAndStackRules, WrapAtTheEndsOfMemory) {
    struct Case {
        const char* name;
        uint16_t pc, sp;
        std::vector<uint8_t> bytes_at_pc;
        std::vector<std::pair<uint16_t, uint8_t>> memory;
        std::vector<HookCall> log;
        uint16_t pc_out, sp_out;
        uint16_t pair_out;  // BC after the instruction
    };
    const std::vector<Case> cases = {
        {"PUSH BC at SP 0", 0x0100, 0x0000, {0xC5}, {},
         {rd(0x0100, 0xC5), wr(0xFFFF, 0xB1), wr(0xFFFE, 0xC2)}, 0x0101, 0xFFFE, 0xB1C2},
        {"POP BC at SP 0xFFFF", 0x0100, 0xFFFF, {0xC1}, {{0xFFFF, 0x34}, {0x0000, 0x12}},
         {rd(0x0100, 0xC1), rd(0xFFFF, 0x34), rd(0x0000, 0x12)}, 0x0101, 0x0001, 0x1234},
        {"LD BC,nn across the top", 0xFFFE, 0x8000, {0x01, 0x78}, {{0x0000, 0x56}},
         {rd(0xFFFE, 0x01), rd(0xFFFF, 0x78), rd(0x0000, 0x56)}, 0x0001, 0x8000, 0x5678},
        {"LD C,n at the top", 0xFFFF, 0x8000, {0x0E}, {{0x0000, 0x99}},
         {rd(0xFFFF, 0x0E), rd(0x0000, 0x99)}, 0x0001, 0x8000, 0xB199},
        {"CALL pushing across 0", 0x0100, 0x0001, {0xCD, 0x00, 0x20}, {},
         {rd(0x0100, 0xCD), rd(0x0101, 0x00), rd(0x0102, 0x20), wr(0x0000, 0x01),
          wr(0xFFFF, 0x03)},
         0x2000, 0xFFFF, 0xB1C2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r;
        reset_machine(r);
        for (size_t i = 0; i < c.bytes_at_pc.size(); ++i)
            machine.mem[static_cast<uint16_t>(c.pc + i)] = c.bytes_at_pc[i];
        for (auto [addr, value] : c.memory) machine.mem[addr] = value;
        r.PC.set(c.pc);
        r.SP.set(c.sp);
        r.BC.set(0xB1C2);
        run_steps(r, 1);
        EXPECT_EQ(text(machine.log), text(c.log));
        EXPECT_EQ(live_regs.PC.word(), c.pc_out);
        EXPECT_EQ(live_regs.SP.word(), c.sp_out);
        EXPECT_EQ(live_regs.BC.word(), c.pair_out);
    }
}

}  // namespace
