// The register file, the power-on state and the three flag tables.
//
// The tables are internal to the core, so they are checked through the
// instructions that take their flags straight from one of them: OR n gives
// S, Z and even parity of its result, SUB 0 gives S and Z plus N, and DAA after
// a subtraction with neither carry set leaves A alone and adds parity to S and Z.
#include <gtest/gtest.h>

#include <cstdint>

#include "test_hooks.h"

namespace {

// Reference for the flag bits of a byte, counted bit by bit.
int ones_in(uint8_t v) {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += (v >> i) & 1;
    return n;
}
uint8_t sign_zero_of(uint8_t v) { return (v == 0 ? 0x40 : 0) | ((v >> 7) ? 0x80 : 0); }
uint8_t parity_of(uint8_t v) { return ones_in(v) % 2 == 0 ? 0x04 : 0; }

// Runs one two-byte instruction at 0 with A = a and F = f; returns the new F.
uint8_t flags_after(std::initializer_list<uint8_t> code, uint8_t a, uint8_t f) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    load(0, code);
    r.AF.hi = a;
    r.AF.lo = f;
    run_steps(r, 1);
    return live_regs.AF.lo;
}

TEST(CpuReset, ClearsEverythingButStackPointer) {
    CpuRegisters r;
    RegPair junk;
    junk.set(0xA55A);
    r.AF = r.BC = r.DE = r.HL = r.IX = r.IY = r.PC = r.SP = junk;
    r.AF_alt = r.BC_alt = r.DE_alt = r.HL_alt = junk;
    r.IFF = 0xFF;
    r.I = 0x77;
    cpu_reset(r);

    CpuRegisters expected;
    expected.SP.hi = 0xF0;
    EXPECT_EQ(r, expected);
    EXPECT_EQ(r.SP.word(), 0xF000);
    EXPECT_EQ(r.PC.word(), 0x0000);
}

TEST(CpuStart, LoadsTheRecordAndArmsThePeriod) {
    CpuRegisters r;
    reset_machine(r);
    r.BC.set(0x1234);
    r.IFF = IFF1 | IM2;
    r.I = 0x3F;
    interrupt_pending.store(1);
    cpu_running = false;
    cpu_start(r);
    EXPECT_EQ(live_regs, r);
    EXPECT_TRUE(cpu_running);
    EXPECT_EQ(instr_countdown, instr_period);
    EXPECT_EQ(interrupt_pending.load(), 0) << "a tick from before the run is not taken";
}

// The byte views and the word view of a pair are the same storage, also as the
// instructions see them.
TEST(RegisterPairs, BytesAndWordsAgreeInsideTheCore) {
    CpuRegisters r;
    reset_machine(r);
    load(0, {0x26, 0xF0,         // LD H,0xF0
             0x2E, 0x00,         // LD L,0x00
             0xF9,               // LD SP,HL
             0x01, 0x66, 0x00,   // LD BC,0x0066
             0x50,               // LD D,B
             0x59});             // LD E,C
    r.HL.set(0x1111);
    r.SP.set(0x2222);
    run_steps(r, 6);
    EXPECT_EQ(live_regs.HL.word(), 0xF000);
    EXPECT_EQ(live_regs.SP.word(), 0xF000);
    EXPECT_EQ(live_regs.BC.hi, 0x00);
    EXPECT_EQ(live_regs.BC.lo, 0x66);
    EXPECT_EQ(live_regs.DE.word(), 0x0066);
}

// Hand-worked entries: zero, one bit, two bits, three bits, all bits.
TEST(FlagTables, WorkedEntries) {
    struct Case {
        uint8_t v;
        uint8_t or_flags;   // S, Z, P/V of v
        uint8_t sub_flags;  // S, Z of v, plus N
    };
    const Case cases[] = {
        {0x00, 0x44, 0x42}, {0x80, 0x80, 0x82}, {0xFF, 0x84, 0x82}, {0x03, 0x04, 0x02},
        {0x07, 0x00, 0x02}, {0x01, 0x00, 0x02}, {0x7F, 0x00, 0x02}, {0x81, 0x84, 0x82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "v = 0x" << std::hex << int(c.v));
        EXPECT_EQ(flags_after({0xF6, c.v}, 0x00, 0xFF), c.or_flags);  // OR v
        EXPECT_EQ(flags_after({0xD6, 0x00}, c.v, 0xFF), c.sub_flags); // SUB 0
    }
}

TEST(FlagTables, EveryByteAgainstBitCount) {
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<uint8_t>(v);
        SCOPED_TRACE(testing::Message() << "v = 0x" << std::hex << v);
        // pzs: OR v into a zero accumulator.
        ASSERT_EQ(flags_after({0xF6, b}, 0x00, 0x00), sign_zero_of(b) | parity_of(b));
        // zs: SUB 0 leaves v, no carry, no half carry, no overflow.
        ASSERT_EQ(flags_after({0xD6, 0x00}, b, 0x00), sign_zero_of(b) | 0x02);
        // parity: DAA after a subtraction without C or H adds nothing.
        ASSERT_EQ(flags_after({0x27, 0x00}, b, 0x02), sign_zero_of(b) | parity_of(b) | 0x02);
    }
}

}  // namespace
