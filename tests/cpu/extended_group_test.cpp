// The ED group run through the real core: results and flags of every defined
// second byte, the exact order of hook calls for the block instructions, what
// they charge against the instruction countdown, the ED ED hand-back, ED FE, and
// the silent (or trapped) skip of every undefined second byte.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "test_hooks.h"

namespace {

constexpr uint16_t kOrg = 0x8000;  // where the instruction under test sits

// A fresh machine with the register record at its power-on values and PC on kOrg.
CpuRegisters fresh() {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(kOrg);
    return r;
}

// Runs the one instruction at r.PC with the countdown at `countdown` when it starts.
void step_with_countdown(const CpuRegisters& r, int32_t countdown) {
    // The order matters: cpu_start leaves the countdown at 10000, as the ED ED test reads back
    // without setting it, so a value stored before the call would not be the one the instruction
    // sees.
    cpu_start(r);
    instr_countdown = countdown;
    ASSERT_TRUE(cpu_step());
}

// 10000 is the full period, so one ordinary instruction leaves 9999, far from the expiry at zero.
// Tests that check the countdown after this helper rely on that figure.
void step_once(const CpuRegisters& r) { step_with_countdown(r, 10000); }

// ---------------------------------------------------------------------------
// 16-bit arithmetic with carry

struct WordCase {
    // One row holds both operands and the complete F before and after. Because want_f is a whole
    // byte, a row also pins which old flags must disappear, not just the ones the sum produces.
    const char* name;
    uint8_t op;
    // A pointer to member lets one loop load BC, DE, HL or SP. It has to name the same pair that
    // the opcode encodes, or the row would set up a register the instruction never reads.
    RegPair CpuRegisters::*pair;  // the second operand (HL for the HL,HL forms)
    uint16_t hl;
    uint16_t rr;
    uint8_t f;
    uint16_t want_hl;
    uint8_t want_f;
};

// F is read here as S 0x80, Z 0x40, H 0x10, P/V 0x04, N 0x02 and C 0x01, with bits 5 and 3 coming
// out clear. In the first row 0x7FFF + 0 + carry 1 = 0x8000: the sign is set, bit 11 carries out
// and the signed range is exceeded, so 0x80 + 0x10 + 0x04 = 0x94. Z looks at all 16 bits, and H is
// the carry or borrow between bits 11 and 12.
const WordCase word_cases[] = {
    {"ADC HL,BC signed overflow", 0x4A, &CpuRegisters::BC, 0x7FFF, 0x0000, 0x29, 0x8000, 0x94},
    {"ADC HL,HL to zero", 0x6A, &CpuRegisters::HL, 0x8000, 0x8000, 0xFE, 0x0000, 0x45},
    {"ADC HL,HL with carry in", 0x6A, &CpuRegisters::HL, 0x4000, 0x4000, 0x01, 0x8001, 0x84},
    {"ADC HL,DE half carry from carry in", 0x5A, &CpuRegisters::DE, 0x0FFF, 0x0000, 0x01, 0x1000,
     0x10},
    {"ADC HL,SP wraps to zero", 0x7A, &CpuRegisters::SP, 0xFFFF, 0x0001, 0x00, 0x0000, 0x51},
    {"ADC HL,BC drops old flags", 0x4A, &CpuRegisters::BC, 0x1234, 0x4321, 0xFE, 0x5555, 0x00},
    {"SBC HL,DE borrow", 0x52, &CpuRegisters::DE, 0x0000, 0x0001, 0x00, 0xFFFF, 0x93},
    {"SBC HL,DE signed overflow", 0x52, &CpuRegisters::DE, 0x8000, 0x0001, 0x00, 0x7FFF, 0x16},
    {"SBC HL,HL with carry", 0x62, &CpuRegisters::HL, 0x1234, 0x1234, 0x29, 0xFFFF, 0x93},
    {"SBC HL,HL without carry", 0x62, &CpuRegisters::HL, 0x1234, 0x1234, 0xFE, 0x0000, 0x42},
    {"SBC HL,BC carry in", 0x42, &CpuRegisters::BC, 0x1000, 0x0001, 0x01, 0x0FFE, 0x12},
    {"SBC HL,SP overflow and borrow", 0x72, &CpuRegisters::SP, 0x7FFF, 0xFFFF, 0x00, 0x8000, 0x87},
};

TEST(ExtendedGroup, SixteenBitAddAndSubtractWithCarry) {
    for (const WordCase& c : word_cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        (r.*c.pair).set(c.rr);
        // This write comes after the one through the pair pointer, so in the HL,HL rows it has the
        // last word. Those rows must give hl and rr the same value, since there is a single
        // register behind both operands.
        r.HL.set(c.hl);
        r.AF.lo = c.f;
        load(kOrg, {0xED, c.op});
        step_once(r);

        // The expected record starts as a copy of the input, so registers the instruction must
        // leave alone are compared as well. The other tests that use want follow the same pattern:
        // copy first, then change just what should change.
        CpuRegisters want = r;
        want.HL.set(c.want_hl);
        want.AF.lo = c.want_f;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        // The log must end after the two fetches, which shows that the arithmetic forms make no
        // memory or port call of their own.
        EXPECT_EQ(text(machine.log), text(fetched(kOrg, {0xED, c.op})));
    }
}

// ---------------------------------------------------------------------------
// NEG, the I register and the countdown-derived R

TEST(ExtendedGroup, NegNegatesThroughSubtractFlags) {
    struct Case {
        uint8_t a, f, want_a, want_f;
    };
    // The result is 0 - A with the flags of that subtraction. For A = 0x10 it is 0xF0: negative,
    // borrowed, and with no borrow out of the low nibble, so 0x80 + 0x02 + 0x01 = 0x83. For A =
    // 0x01 the low nibble does borrow, which adds 0x10 and gives 0x93. Carry is clear only when A
    // was zero.
    const Case cases[] = {
        {0x00, 0xFF, 0x00, 0x42},  // nothing of the old F survives
        {0x80, 0x00, 0x80, 0x87},  // the one overflow case
        {0x01, 0x00, 0xFF, 0x93},
        {0x10, 0x28, 0xF0, 0x83},  // no half borrow
        {0x7F, 0x00, 0x81, 0x93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A=" << int(c.a));
        CpuRegisters r = busy_state(kOrg);
        r.AF.hi = c.a;
        r.AF.lo = c.f;
        load(kOrg, {0xED, 0x44});
        step_once(r);
        CpuRegisters want = r;
        want.AF.hi = c.want_a;
        want.AF.lo = c.want_f;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
    }
}

TEST(ExtendedGroup, TransfersOfIAndR) {
    struct Case {
        const char* name;
        uint8_t op;
        uint8_t a, i, iff, f;
        // What the countdown holds as the instruction starts. The R rows depend on it, because the
        // value read as R is computed from it and not stored in the register record.
        int32_t countdown;
        uint8_t want_a, want_f, want_i;
    };
    // R reads as the low byte of the negated countdown: 10000 is 0x2710, its low byte is 0x10, and
    // -0x10 is 0xF0. A countdown of 1 gives 0xFF and 0x180 gives 0x80. P/V shows IFF1, carry is
    // kept and the other flags follow the value, so zero with IFF1 and carry set gives 0x40 + 0x04
    // + 0x01 = 0x45. The two loads from A leave F untouched.
    const Case cases[] = {
        {"LD A,I zero, IFF1 shown", 0x57, 0x33, 0x00, IFF1, 0xFF, 10000, 0x00, 0x45, 0x00},
        {"LD A,I shows IFF1 not IFF2", 0x57, 0x33, 0x80, IFF2, 0x00, 10000, 0x80, 0x80, 0x80},
        {"LD A,R at the period start", 0x5F, 0x33, 0x12, 0, 0x00, 10000, 0xF0, 0x80, 0x12},
        {"LD A,R at countdown 1", 0x5F, 0x33, 0x12, IFF1 | IFF2, 0x00, 1, 0xFF, 0x84, 0x12},
        {"LD A,R at countdown 0", 0x5F, 0x33, 0x12, 0, 0x01, 0, 0x00, 0x41, 0x12},
        {"LD A,R uses the low byte only", 0x5F, 0x33, 0x12, 0, 0x28, 0x180, 0x80, 0x80, 0x12},
        {"LD I,A", 0x47, 0x5A, 0x12, IFF1, 0xD7, 10000, 0x5A, 0xD7, 0x5A},
        {"LD R,A stores nothing", 0x4F, 0x5A, 0x12, IFF1, 0xD7, 10000, 0x5A, 0xD7, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        r.AF.hi = c.a;
        r.AF.lo = c.f;
        r.I = c.i;
        r.IFF = c.iff;
        load(kOrg, {0xED, c.op});
        // The countdown goes in through the helper so that it is exact at the moment of the read;
        // one instruction more or less would shift the expected R by one.
        step_with_countdown(r, c.countdown);
        CpuRegisters want = r;
        want.AF.hi = c.want_a;
        want.AF.lo = c.want_f;
        want.I = c.want_i;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        // The countdown is only read; at 0 the tail ends the period and reloads it.
        EXPECT_EQ(instr_countdown, c.countdown == 0 ? 10000 : c.countdown - 1);
    }
}

TEST(ExtendedGroup, LdARRisesByOnePerInstructionExecuted) {
    CpuRegisters r = fresh();
    load(kOrg, {0xED, 0x5F, 0x00, 0x00, 0x47, 0xED, 0x5F});  // LD A,R; NOP; NOP; LD B,A; LD A,R
    cpu_start(r);
    // The LD B,A in the middle saves the first reading before the last instruction overwrites A.
    // The final read happens at countdown 9996, or 0x270C, whose negated low byte is 0xF4.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.BC.hi, 0xF0);  // the first read, at the period's start
    EXPECT_EQ(live_regs.AF.hi, 0xF4);  // four instructions later
}

// ---------------------------------------------------------------------------
// Nibble rotates

TEST(ExtendedGroup, RrdAndRldRotateNibblesThroughMemory) {
    struct Case {
        const char* name;
        uint8_t op, a, byte, f, want_a, want_byte, want_f;
    };
    // RRD moves the low nibble of the byte into A, the high nibble down, and the old low nibble of
    // A to the top: A = 0x84 with 0x20 gives A = 0x80 and 0x42. RLD goes the other way: A = 0x7A
    // with 0x31 gives A = 0x73 and 0x1A. The high nibble of A never moves. S, Z and P/V (even
    // parity) describe the new A, H and N are cleared, and carry survives.
    const Case cases[] = {
        {"RRD", 0x67, 0x84, 0x20, 0x01, 0x80, 0x42, 0x81},
        {"RRD to zero", 0x67, 0x0F, 0x00, 0xFE, 0x00, 0xF0, 0x44},
        {"RLD", 0x6F, 0x7A, 0x31, 0x00, 0x73, 0x1A, 0x00},
        {"RLD keeps carry", 0x6F, 0xC5, 0x9E, 0x29, 0xC9, 0xE5, 0x85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        r.AF.hi = c.a;
        r.AF.lo = c.f;
        r.HL.set(0x4321);
        machine.mem[0x4321] = c.byte;
        load(kOrg, {0xED, c.op});
        step_once(r);
        CpuRegisters want = r;
        want.AF.hi = c.want_a;
        want.AF.lo = c.want_f;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        // Exactly one read and then one write at HL are allowed, and the write carries the already
        // rotated byte.
        EXPECT_EQ(text(machine.log),
                  text(fetched(kOrg, {0xED, c.op}) + Log{rd(0x4321, c.byte), wr(0x4321, c.want_byte)}));
    }
}

// ---------------------------------------------------------------------------
// Port input and output through C

uint8_t& reg_b(CpuRegisters& r) { return r.BC.hi; }
uint8_t& reg_c(CpuRegisters& r) { return r.BC.lo; }
uint8_t& reg_d(CpuRegisters& r) { return r.DE.hi; }
uint8_t& reg_e(CpuRegisters& r) { return r.DE.lo; }
uint8_t& reg_h(CpuRegisters& r) { return r.HL.hi; }
uint8_t& reg_l(CpuRegisters& r) { return r.HL.lo; }
uint8_t& reg_a(CpuRegisters& r) { return r.AF.hi; }

struct PortCase {
    const char* name;
    uint8_t in_op;
    // Zero in the row without a register, where it is never loaded because the output test skips
    // that row.
    uint8_t out_op;
    uint8_t& (*reg)(CpuRegisters&);  // nullptr: IN (C), which stores nowhere
    uint8_t value;                   // what the port returns
    // Parity is set for an even number of ones: 0x1B has four, giving 0x04, while 0x80 has one,
    // leaving only the sign. Carry is not part of this field, as it comes from the old F.
    uint8_t pzs;                     // S, Z and P/V of value
};

const PortCase port_cases[] = {
    {"B", 0x40, 0x41, reg_b, 0x00, 0x44}, {"C", 0x48, 0x49, reg_c, 0x80, 0x80},
    {"D", 0x50, 0x51, reg_d, 0x1B, 0x04}, {"E", 0x58, 0x59, reg_e, 0xFF, 0x84},
    {"H", 0x60, 0x61, reg_h, 0x01, 0x00}, {"L", 0x68, 0x69, reg_l, 0x7F, 0x00},
    {"A", 0x78, 0x79, reg_a, 0x03, 0x04}, {"(C)", 0x70, 0, nullptr, 0x1B, 0x04},
};

TEST(ExtendedGroup, InFromPortCSetsFlagsAndKeepsCarry) {
    for (const PortCase& c : port_cases) {
        // The two inputs complement each other where it counts: 0x3B has carry, H and N set, and
        // 0xFE has carry clear with the rest set. Between them they show that carry passes through
        // in both states and that H and N are cleared.
        for (uint8_t f : {uint8_t{0x3B}, uint8_t{0xFE}}) {
            SCOPED_TRACE(testing::Message() << "IN " << c.name << " F=" << int(f));
            CpuRegisters r = busy_state(kOrg);
            r.BC.set(0x9902);  // B must play no part in the port number
            r.AF.lo = f;
            machine.port_value[0x02] = c.value;
            // A different byte waits on the port numbered by B, so a core that selected the port
            // with B would deliver 0xEE, which no row expects.
            machine.port_value[0x99] = 0xEE;
            load(kOrg, {0xED, c.in_op});
            step_once(r);
            CpuRegisters want = r;
            // With a null pointer nothing is stored, so the IN (C) row demands unchanged registers
            // while the flags are still updated from the value.
            if (c.reg) c.reg(want) = c.value;
            want.AF.lo = static_cast<uint8_t>((f & 0x01) | c.pzs);
            want.PC.set(kOrg + 2);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            // In the row for C the destination is also the port register. The logged port must
            // still be 0x02, which means the number is taken before the result overwrites it.
            EXPECT_EQ(text(machine.log), text(fetched(kOrg, {0xED, c.in_op}) + Log{in(0x02, c.value)}));
        }
    }
}

TEST(ExtendedGroup, OutToPortCSendsTheRegister) {
    for (const PortCase& c : port_cases) {
        if (!c.reg) continue;
        SCOPED_TRACE(testing::Message() << "OUT (C)," << c.name);
        CpuRegisters r = busy_state(kOrg);
        // Each register half gets its own value, so sending the wrong one cannot pass unnoticed. F
        // starts as 0xFF and must come back the same, because OUT changes no flags.
        r.AF.set(0xA1FF);
        r.BC.set(0xB2C3);
        r.DE.set(0xD4E5);
        r.HL.set(0xF607);
        load(kOrg, {0xED, c.out_op});
        step_once(r);
        CpuRegisters want = r;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        // The value is taken from the input record. For OUT (C),C the port number and the data are
        // the same byte, 0xC3.
        EXPECT_EQ(text(machine.log),
                  text(fetched(kOrg, {0xED, c.out_op}) + Log{out(0xC3, c.reg(r))}));
    }
}

// ---------------------------------------------------------------------------
// 16-bit loads and stores at an immediate address

TEST(ExtendedGroup, PairStoresAndLoadsAtImmediateAddress) {
    struct Case {
        const char* name;
        uint8_t op;
        RegPair CpuRegisters::*pair;
        uint16_t nn;
        // Chooses the direction: true means the pair goes to memory, false means it comes from
        // memory.
        bool store;
    };
    const Case cases[] = {
        {"LD (nn),BC", 0x43, &CpuRegisters::BC, 0x4000, true},
        {"LD (nn),DE", 0x53, &CpuRegisters::DE, 0x1234, true},
        {"LD (nn),HL", 0x63, &CpuRegisters::HL, 0x2400, true},
        {"LD (nn),SP wraps", 0x73, &CpuRegisters::SP, 0xFFFF, true},
        {"LD BC,(nn) wraps", 0x4B, &CpuRegisters::BC, 0xFFFF, false},
        {"LD DE,(nn)", 0x5B, &CpuRegisters::DE, 0x4000, false},
        {"LD HL,(nn)", 0x6B, &CpuRegisters::HL, 0x0100, false},
        {"LD SP,(nn)", 0x7B, &CpuRegisters::SP, 0x7FF0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        const uint8_t lo = static_cast<uint8_t>(c.nn), hi = static_cast<uint8_t>(c.nn >> 8);
        // The cast makes the second address wrap: nn = 0xFFFF puts the high byte at 0x0000.
        // Without it the index would be 0x10000, past the 16-bit address space.
        const uint16_t next = static_cast<uint16_t>(c.nn + 1);
        // Both bytes are seeded even for the stores, where the old contents must be replaced. For
        // the loads they are the data, low byte first, so 0x9A followed by 0xBC becomes 0xBC9A.
        machine.mem[c.nn] = 0x9A;
        machine.mem[next] = 0xBC;
        load(kOrg, {0xED, c.op, lo, hi});
        step_once(r);
        CpuRegisters want = r;
        // Four bytes are consumed: the prefix, the opcode and the two address bytes, low byte
        // first.
        want.PC.set(kOrg + 4);
        Log accesses;
        if (c.store) {
            // A copy of the pair as it was before the instruction, against which both the log and
            // the memory contents are checked.
            const RegPair v = r.*c.pair;
            accesses = {wr(c.nn, v.lo), wr(next, v.hi)};
            EXPECT_EQ(machine.mem[c.nn], v.lo);
            EXPECT_EQ(machine.mem[next], v.hi);
        } else {
            (want.*c.pair).set(0xBC9A);
            accesses = {rd(c.nn, 0x9A), rd(next, 0xBC)};
        }
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(fetched(kOrg, {0xED, c.op, lo, hi}) + accesses));
    }
}

// ---------------------------------------------------------------------------
// Interrupt returns and modes

TEST(ExtendedGroup, RetnCopiesIff2AndRetiLeavesIffAlone) {
    struct Case {
        const char* name;
        uint8_t op, iff, want_iff;
    };
    // In these values bit 0 is IFF1 and bit 6 is IFF2. RETN copies bit 6 into bit 0 and keeps the
    // rest, so 0x40 becomes 0x41 and 0x01 becomes 0x00. RETI gives the same byte back, even when
    // the two bits differ.
    const Case cases[] = {
        {"RETN clears IFF1 from a clear IFF2", 0x45, 0x01, 0x00},
        {"RETN sets IFF1 from IFF2", 0x45, 0x40, 0x41},
        {"RETN keeps the mode bits", 0x45, 0x46, 0x47},
        {"RETN with both set", 0x45, 0x41, 0x41},
        {"RETI, IFF2 set", 0x4D, 0x40, 0x40},
        {"RETI, IFF1 set", 0x4D, 0x01, 0x01},
        {"RETI, halted bit kept", 0x4D, 0xC3, 0xC3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        r.IFF = c.iff;
        r.SP.set(0xFFFF);  // the pop wraps: low byte from 0xFFFF, high byte from 0x0000
        machine.mem[0xFFFF] = 0x34;
        machine.mem[0x0000] = 0x12;
        load(kOrg, {0xED, c.op});
        step_once(r);
        CpuRegisters want = r;
        want.IFF = c.want_iff;
        want.PC.set(0x1234);
        // Two bytes are popped from 0xFFFF, so the stack pointer wraps to 0x0001. The return
        // address 0x1234 replaces PC outright, and the two bytes of the instruction leave no trace
        // in it.
        want.SP.set(0x0001);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(fetched(kOrg, {0xED, c.op}) + Log{rd(0xFFFF, 0x34), rd(0x0000, 0x12)}));
    }
}

TEST(ExtendedGroup, InterruptModeBits) {
    struct Case {
        uint8_t op, iff, want_iff;
    };
    // The mode sits in bits 1 and 2: mode 0 is 0x00, mode 1 is 0x02 and mode 2 is 0x04. The old
    // mode must be cleared before the new one is set: 0xC3 with ED 5E becomes 0xC5, and merely
    // adding the bit would give 0xC7. The last row sets the mode it already has.
    const Case cases[] = {
        {0x5E, 0xC3, 0xC5}, {0x46, 0xC7, 0xC1}, {0x56, 0x05, 0x03},
        {0x46, 0x00, 0x00}, {0x56, 0x41, 0x43}, {0x5E, 0x04, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " IFF " << int(c.iff));
        CpuRegisters r = busy_state(kOrg);
        r.IFF = c.iff;
        load(kOrg, {0xED, c.op});
        step_once(r);
        CpuRegisters want = r;
        want.IFF = c.want_iff;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
    }
}

// ---------------------------------------------------------------------------
// Block transfers and compares

TEST(ExtendedGroup, LdiAndLddSingleStep) {
    struct Case {
        const char* name;
        uint8_t op;
        uint16_t hl, de, bc;
        uint8_t f;
        uint16_t want_hl, want_de, want_bc;
        uint8_t want_f;
    };
    // S, Z, carry and bits 5 and 3 pass through, H and N are cleared, and P/V tells whether BC is
    // still nonzero after the decrement. That turns 0xFF into 0xED when BC goes from 2 to 1. A BC
    // of 0 wraps to 0xFFFF and so counts as bytes left. HL and DE wrap in both directions.
    const Case cases[] = {
        {"LDI, BC left", 0xA0, 0x1000, 0x2000, 0x0002, 0xFF, 0x1001, 0x2001, 0x0001, 0xED},
        {"LDI, BC runs out", 0xA0, 0x1000, 0x2000, 0x0001, 0x00, 0x1001, 0x2001, 0x0000, 0x00},
        {"LDI wraps HL and DE", 0xA0, 0xFFFF, 0xFFFF, 0x0003, 0x28, 0x0000, 0x0000, 0x0002, 0x2C},
        {"LDD, BC from 0 wraps", 0xA8, 0x0000, 0x7000, 0x0000, 0x16, 0xFFFF, 0x6FFF, 0xFFFF, 0x04},
        {"LDD, BC runs out", 0xA8, 0x1000, 0x0000, 0x0001, 0xC1, 0x0FFF, 0xFFFF, 0x0000, 0xC1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        r.HL.set(c.hl);
        r.DE.set(c.de);
        r.BC.set(c.bc);
        r.AF.lo = c.f;
        machine.mem[c.hl] = 0x77;
        load(kOrg, {0xED, c.op});
        step_once(r);
        CpuRegisters want = r;
        want.HL.set(c.want_hl);
        want.DE.set(c.want_de);
        want.BC.set(c.want_bc);
        want.AF.lo = c.want_f;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        // The read must come before the write. In the row where both addresses are 0xFFFF the byte
        // is copied onto itself, and the two calls must still appear.
        EXPECT_EQ(text(machine.log), text(fetched(kOrg, {0xED, c.op}) + Log{rd(c.hl, 0x77), wr(c.de, 0x77)}));
        EXPECT_EQ(instr_countdown, 9999);  // single forms charge nothing
    }
}

TEST(ExtendedGroup, LdirAndLddrCopyByteByByteInOrder) {
    struct Case {
        const char* name;
        uint8_t op;
        uint16_t hl, de;
        int step;  // +1 or -1
    };
    // LDDR is given the last byte of each range and works down, so both rows copy the same three
    // bytes to the same places and share the memory checks at the end.
    const Case cases[] = {{"LDIR", 0xB0, 0x3000, 0x4000, +1}, {"LDDR", 0xB8, 0x3002, 0x4002, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        r.HL.set(c.hl);
        r.DE.set(c.de);
        r.BC.set(3);
        r.AF.lo = 0xFF;
        load(0x3000, {0x11, 0x22, 0x33});
        load(kOrg, {0xED, c.op});
        step_with_countdown(r, 100);

        // The two fetches appear once for the whole block: the repetition happens inside a single
        // step, without fetching the instruction again for each byte.
        Log want_log = fetched(kOrg, {0xED, c.op});
        for (int i = 0; i < 3; ++i) {
            const uint16_t src = static_cast<uint16_t>(c.hl + c.step * i);
            const uint16_t dst = static_cast<uint16_t>(c.de + c.step * i);
            // Reading the source after the run is sound here because the ranges at 0x3000 and
            // 0x4000 do not overlap, so it still holds the bytes that were copied.
            const uint8_t v = machine.mem[src];
            want_log.push_back(rd(src, v));
            want_log.push_back(wr(dst, v));
        }
        CpuRegisters want = r;
        want.HL.set(static_cast<uint16_t>(c.hl + 3 * c.step));
        want.DE.set(static_cast<uint16_t>(c.de + 3 * c.step));
        want.BC.set(0);
        // BC always ends at zero in a finished copy, so P/V is clear: 0xFF without H, P/V and N is
        // 0xE9.
        want.AF.lo = 0xE9;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(want_log));
        EXPECT_EQ(machine.mem[0x4000], 0x11);
        EXPECT_EQ(machine.mem[0x4001], 0x22);
        EXPECT_EQ(machine.mem[0x4002], 0x33);
        EXPECT_EQ(instr_countdown, 96);  // 100, charged 3, then the tail's 1
    }
}

TEST(ExtendedGroup, LdirOverlappingRangeFillsFromTheFirstByte) {
    CpuRegisters r = fresh();
    r.HL.set(0x5000);
    r.DE.set(0x5001);
    r.BC.set(4);
    machine.mem[0x5000] = 0xAB;
    load(kOrg, {0xED, 0xB0});
    step_once(r);
    // Each write supplies the source of the next read: 0x5000 fills 0x5001, which fills 0x5002,
    // and so on up to 0x5004. A copy that fetched the whole source first would leave zeros after
    // 0x5001. The byte at 0x5005 marks where four transfers must stop.
    for (uint16_t a = 0x5000; a <= 0x5004; ++a) EXPECT_EQ(machine.mem[a], 0xAB) << a;
    EXPECT_EQ(machine.mem[0x5005], 0x00);
}

TEST(ExtendedGroup, LdirWithBcZeroCopies65536Bytes) {
    CpuRegisters r = fresh();
    r.HL.set(0x9000);
    r.DE.set(0x9000);  // onto itself, so the program survives the sweep
    r.BC.set(0);
    load(kOrg, {0xED, 0xB0});
    step_once(r);
    size_t reads = 0, writes = 0;
    // Entries 0 and 1 are the fetches of ED B0, so the copying starts at index 2 and reads fall on
    // even indices. The assertion stops at the first break in the alternation instead of reporting
    // every later entry.
    for (size_t i = 2; i < machine.log.size(); ++i) {
        const HookCall& c = machine.log[i];
        const bool want_read = (i % 2 == 0);
        ASSERT_EQ(c.kind, want_read ? HookKind::Read : HookKind::Write) << i;
        ++(want_read ? reads : writes);
    }
    EXPECT_EQ(reads, 65536u);
    EXPECT_EQ(writes, 65536u);
    EXPECT_EQ(live_regs.BC.word(), 0);
    // After 65536 steps a 16-bit address has gone once round memory and is back where it began,
    // which is why both pointers look untouched.
    EXPECT_EQ(live_regs.HL.word(), 0x9000);
    EXPECT_EQ(live_regs.DE.word(), 0x9000);
    EXPECT_EQ(instr_countdown, 9999);  // a start value of 0 charges nothing
}

TEST(ExtendedGroup, CompareBlockFlagsAndStop) {
    struct Case {
        const char* name;
        uint8_t op, a;
        uint16_t hl, bc;
        uint8_t f;
        std::vector<uint8_t> bytes;  // at hl, in the order the instruction visits them
        int reads;
        uint16_t want_bc;
        uint8_t want_f;
    };
    // The flags come from A minus the byte, but carry is the old one and P/V means BC is not yet
    // zero. For 0x10 - 0x20 the result is 0xF0: S, N, P/V for the count left and the kept carry
    // make 0x87. A repeating form stops on a match or at zero, so Z and P/V together tell which
    // one happened: 0x46 is found with count left, 0x42 found on the last byte, 0x02 not found.
    const Case cases[] = {
        {"CPI sign, borrow kept", 0xA1, 0x10, 0x1000, 2, 0x01, {0x20}, 1, 1, 0x87},
        {"CPD half borrow, BC out", 0xA9, 0x10, 0x1000, 1, 0xFE, {0x01}, 1, 0, 0x12},
        {"CPI match on the last count", 0xA1, 0x42, 0x1000, 1, 0x00, {0x42}, 1, 0, 0x42},
        {"CPIR finds the third byte", 0xB1, 0x55, 0x1000, 5, 0x00, {0x00, 0x54, 0x55}, 3, 2, 0x46},
        {"CPIR runs out", 0xB1, 0x55, 0x1000, 1, 0x00, {0x00}, 1, 0, 0x02},
        {"CPIR half borrow at the end", 0xB1, 0x10, 0x1000, 1, 0x00, {0x01}, 1, 0, 0x12},
        {"CPIR from BC 0", 0xB1, 0x99, 0x1000, 0, 0x00, {0x98, 0x99}, 2, 0xFFFE, 0x46},
        {"CPDR keeps carry", 0xB9, 0x01, 0x1003, 4, 0x01, {0x05, 0x01}, 2, 2, 0x47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        r.AF.hi = c.a;
        r.AF.lo = c.f;
        r.HL.set(c.hl);
        r.BC.set(c.bc);
        // Bit 3 of the opcode separates the decrementing forms from the incrementing ones, as in
        // 0xA1 and 0xA9. The port block tests use the same bit.
        const int step = (c.op & 0x08) ? -1 : +1;
        Log want_log = fetched(kOrg, {0xED, c.op});
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            const uint16_t at = static_cast<uint16_t>(c.hl + step * static_cast<int>(i));
            machine.mem[at] = c.bytes[i];
            want_log.push_back(rd(at, c.bytes[i]));
        }
        load(kOrg, {0xED, c.op});
        step_with_countdown(r, 100);
        CpuRegisters want = r;
        want.AF.lo = c.want_f;
        // HL moves after a matching byte too, so it ends one place beyond the match in the
        // direction of travel: from 0x1000 with three reads it stops at 0x1003.
        want.HL.set(static_cast<uint16_t>(c.hl + step * c.reads));
        want.BC.set(c.want_bc);
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(want_log));
        EXPECT_EQ(instr_countdown, 99);  // compares are never charged
    }
}

// ---------------------------------------------------------------------------
// Block input and output

TEST(ExtendedGroup, PortBlockTransfersAlternateInOrder) {
    struct Case {
        const char* name;
        uint8_t op;
        uint8_t b;
        uint8_t f;
        int steps;
        uint8_t want_f;
    };
    // F is rebuilt from nothing: N is set, Z says whether B reached zero, and even the old carry
    // is lost. B going from 2 to 1 gives 0x02, and B reaching zero gives 0x42.
    const Case cases[] = {
        {"INI, B left", 0xA2, 2, 0xFF, 1, 0x02},  {"INI, B runs out", 0xA2, 1, 0x00, 1, 0x42},
        {"IND", 0xAA, 2, 0x01, 1, 0x02},          {"INIR", 0xB2, 5, 0x01, 5, 0x42},
        {"INDR", 0xBA, 3, 0xBD, 3, 0x42},         {"OUTI, B left", 0xA3, 2, 0xFF, 1, 0x02},
        {"OUTD, B runs out", 0xAB, 1, 0x00, 1, 0x42}, {"OTIR", 0xB3, 3, 0x81, 3, 0x42},
        {"OTDR", 0xBB, 4, 0x00, 4, 0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = busy_state(kOrg);
        r.BC.hi = c.b;
        r.BC.lo = 0x07;
        r.HL.set(0x6000);
        r.AF.lo = c.f;
        // Bit 0 is clear for the input forms and set for the output forms. It decides which side
        // is prepared, the port queue or memory, and which call must come first.
        const bool input = (c.op & 0x01) == 0;
        const int step = (c.op & 0x08) ? -1 : +1;
        Log want_log = fetched(kOrg, {0xED, c.op});
        for (int i = 0; i < c.steps; ++i) {
            const uint16_t at = static_cast<uint16_t>(0x6000 + step * i);
            // Every transfer gets a different byte, so a swapped order or a repeated address
            // changes the log.
            const uint8_t v = static_cast<uint8_t>(0xA0 + i);
            if (input) {
                machine.port_in_queue.push_back(v);
                want_log.push_back(in(0x07, v));
                want_log.push_back(wr(at, v));
            } else {
                machine.mem[at] = v;
                want_log.push_back(rd(at, v));
                want_log.push_back(out(0x07, v));
            }
        }
        load(kOrg, {0xED, c.op});
        step_once(r);
        CpuRegisters want = r;
        // B is the counter and C keeps the port number, so just the high half of BC moves.
        want.BC.hi = static_cast<uint8_t>(c.b - c.steps);
        want.HL.set(static_cast<uint16_t>(0x6000 + step * c.steps));
        want.AF.lo = c.want_f;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(want_log));
    }
}

TEST(ExtendedGroup, RepeatedPortBlocksWithBZeroMake256Transfers) {
    for (uint8_t op : {uint8_t{0xB2}, uint8_t{0xBA}, uint8_t{0xB3}, uint8_t{0xBB}}) {
        SCOPED_TRACE(testing::Message() << "op " << int(op));
        CpuRegisters r = fresh();
        // B starts at zero and is decremented before it is tested, so it passes through 255 and
        // needs 256 transfers to get back to zero. C is the port, 0x10.
        r.BC.set(0x0010);
        r.HL.set(0x6000);
        load(kOrg, {0xED, op});
        step_once(r);
        int ins = 0, outs = 0;
        for (const HookCall& c : machine.log) {
            ins += c.kind == HookKind::In;
            outs += c.kind == HookKind::Out;
        }
        EXPECT_EQ(ins + outs, 256);
        // Two fetches, then one port call and one memory call for each of the 256 transfers.
        EXPECT_EQ(machine.log.size(), 2u + 512u);
        EXPECT_EQ(live_regs.BC.word(), 0x0010);
        // 256 steps move HL by 0x0100, up to 0x6100 or down to 0x5F00.
        EXPECT_EQ(live_regs.HL.word(), (op & 0x08) ? 0x5F00 : 0x6100);
        EXPECT_EQ(live_regs.AF.lo, 0x42);
        EXPECT_EQ(instr_countdown, 9999);
    }
}

// ---------------------------------------------------------------------------
// What the repeating blocks charge against the countdown

TEST(ExtendedGroup, BlockChargeOnTheCountdown) {
    struct Case {
        const char* name;
        uint8_t op;
        uint16_t count;  // BC for LDIR/LDDR/CPIR, B for the port blocks
        int32_t countdown, want_after_tail;
    };
    // The rows fit one rule: a count below the countdown is subtracted, any other count leaves 1,
    // and then the tail takes its usual 1. So 100 - 3 - 1 = 96 and 5 - 3 - 1 = 1, while 500
    // against 7 leaves 1 and then 0. A count of 0 is charged as 0 even though it runs the longest
    // block; at countdown 0 it is not below, so it also leaves 1 and then 0.
    const Case cases[] = {
        {"LDIR below the countdown", 0xB0, 3, 100, 96},
        {"LDIR equal to the countdown", 0xB0, 3, 3, 0},
        {"LDIR one below the countdown", 0xB0, 3, 4, 0},
        {"LDIR two below the countdown", 0xB0, 3, 5, 1},
        {"LDIR far above the countdown", 0xB0, 500, 7, 0},
        {"LDIR of 0 at countdown 0", 0xB0, 0, 0, 0},
        {"LDIR of 0 at countdown 3", 0xB0, 0, 3, 2},
        {"LDDR of 4096", 0xB8, 0x1000, 10000, 5903},
        {"INIR above the countdown", 0xB2, 5, 2, 0},
        {"INDR equal", 0xBA, 255, 255, 0},
        {"OTIR of 200", 0xB3, 200, 300, 99},
        {"OTDR of 0 charges nothing", 0xBB, 0, 300, 299},
        {"CPIR is not charged", 0xB1, 5, 3, 2},
        {"CPDR is not charged", 0xB9, 5, 100, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = fresh();
        r.AF.hi = 0x55;  // never found: the compares run their whole count
        r.HL.set(0x2000);
        r.DE.set(0x3000);
        if (c.op == 0xB0 || c.op == 0xB8 || c.op == 0xB1 || c.op == 0xB9)
            r.BC.set(c.count);
        else
            r.BC.hi = static_cast<uint8_t>(c.count);
        // A count of 0 in BC copies 65536 bytes, which would add two log entries for each byte,
        // and only the countdown is examined here.
        machine.logging = false;
        load(kOrg, {0xED, c.op});
        step_with_countdown(r, c.countdown);
        EXPECT_EQ(instr_countdown, c.want_after_tail);
    }
}

// Taking the full 5 from a countdown of 1 would carry it below zero before the tail looks at it.
// Stopping the charge at 1 keeps the expiry as a separate event, which then falls in the following
// instruction.
TEST(ExtendedGroup, BlockChargeNeverSkipsThePeriodEnd) {
    CpuRegisters r = fresh();
    r.BC.set(5);
    r.HL.set(0x2000);
    r.DE.set(0x3000);
    load(kOrg, {0xED, 0xB0, 0x00});
    cpu_start(r);
    cpu_running = false;  // a stop request waits for the next expiry
    instr_countdown = 1;
    EXPECT_TRUE(cpu_step());  // charged down to 1, the tail leaves 0
    EXPECT_EQ(instr_countdown, 0);
    EXPECT_FALSE(cpu_step());  // the NOP reaches -1: the period ends here
    // The stop takes effect after the NOP has been carried out, so PC is already past all three
    // bytes.
    EXPECT_EQ(live_regs.PC.word(), kOrg + 3);
}

// ---------------------------------------------------------------------------
// Outside the instruction set: ED ED and ED FE

TEST(ExtendedGroup, EdEdHandsTheSecondPrefixBack) {
    for (int prefixes : {2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << prefixes << " EDs");
        CpuRegisters r = fresh();
        // A = 1 makes the number of NEGs visible: one gives 0xFF and a second would turn it back
        // into 0x01.
        r.AF.set(0x0100);
        for (int i = 0; i < prefixes; ++i) machine.mem[kOrg + i] = 0xED;
        machine.mem[kOrg + prefixes] = 0x44;
        cpu_start(r);
        // A run of n prefixes takes n - 1 hand-backs, and the last 0xED then joins with 0x44 to
        // form the real instruction.
        for (int i = 1; i < prefixes; ++i) {
            ASSERT_TRUE(cpu_step());
            EXPECT_EQ(live_regs.PC.word(), kOrg + i);  // on the repeated 0xED
            EXPECT_EQ(instr_countdown, 10000);         // the hand-back costs nothing
            EXPECT_EQ(live_regs.AF.word(), 0x0100);
        }
        ASSERT_TRUE(cpu_step());
        EXPECT_EQ(live_regs.AF.word(), 0xFF93);  // one NEG
        EXPECT_EQ(live_regs.PC.word(), kOrg + prefixes + 1);
        EXPECT_EQ(instr_countdown, 9999);
        Log want_log;
        // Each hand-back reads two bytes but moves PC by one, so the second 0xED is fetched again
        // by the next step. For three prefixes the pairs start at kOrg, kOrg + 1 and kOrg + 2.
        for (int i = 1; i < prefixes; ++i) want_log = want_log + fetched(kOrg + i - 1, {0xED, 0xED});
        want_log = want_log + fetched(kOrg + prefixes - 1, {0xED, 0x44});
        EXPECT_EQ(text(machine.log), text(want_log));
    }
}

TEST(ExtendedGroup, InterruptIsTakenBetweenHandedBackEdPrefixes) {
    CpuRegisters r = fresh();
    r.IFF = IFF1;  // mode 0: the vector is the address
    r.AF.set(0x0100);
    load(kOrg, {0xED, 0xED, 0x44});
    load(0x0008, {0xC9});  // RET
    cpu_start(r);
    interrupt_pending.store(1);
    machine.vectors = {0x0008};
    // This single step covers the hand-back and the acceptance of the interrupt, so PC is already
    // at the handler when it returns.
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0008);
    // The stack pointer began at 0xF000 and two bytes were pushed, high byte first at the higher
    // address. Together they form 0x8001, so the RET resumes at the second prefix and NEG still
    // decodes.
    EXPECT_EQ(live_regs.SP.word(), 0xEFFE);
    EXPECT_EQ(machine.mem[0xEFFF], 0x80);  // the address of the second ED
    EXPECT_EQ(machine.mem[0xEFFE], 0x01);
    // Acceptance turns the enable bit off and leaves IFF2 set, the bit that RETN copies back into
    // IFF1.
    EXPECT_EQ(live_regs.IFF, IFF2);
    ASSERT_TRUE(cpu_step());  // RET
    ASSERT_TRUE(cpu_step());  // ED 44
    EXPECT_EQ(live_regs.AF.word(), 0xFF93);
    EXPECT_EQ(live_regs.PC.word(), kOrg + 3);
    EXPECT_EQ(instr_countdown, 9998);  // RET and NEG; the hand-back cost nothing
}

TEST(ExtendedGroup, EdFeCallsThePatchHookAndNothingElse) {
    CpuRegisters r = busy_state(kOrg);
    load(kOrg, {0xED, 0xFE});
    const std::string printed = capture_stdout([&] {
        trap_bad_opcodes = true;  // it is defined: no trap line
        step_once(r);
    });
    EXPECT_EQ(machine.patch_calls, 1);
    CpuRegisters want = r;
    want.PC.set(kOrg + 2);
    EXPECT_EQ(to_string(live_regs), to_string(want));
    // The hook call must follow both fetches and be the last entry, with no memory or port traffic
    // around it.
    EXPECT_EQ(text(machine.log), text(fetched(kOrg, {0xED, 0xFE}) + Log{patch()}));
    EXPECT_EQ(instr_countdown, 9999);
    EXPECT_EQ(printed, "");
}

// ---------------------------------------------------------------------------
// Undefined second bytes

// The second bytes that are instructions, as the Z80's ED page defines them here.
constexpr std::array<uint8_t, 62> defined_second_bytes = {
    0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x78, 0x70,             // IN r,(C); IN (C)
    0x41, 0x49, 0x51, 0x59, 0x61, 0x69, 0x79,                   // OUT (C),r
    0x42, 0x52, 0x62, 0x72, 0x4A, 0x5A, 0x6A, 0x7A,             // SBC, ADC
    0x43, 0x53, 0x63, 0x73, 0x4B, 0x5B, 0x6B, 0x7B,             // LD (nn),rr; LD rr,(nn)
    0x44, 0x45, 0x4D, 0x46, 0x56, 0x5E,                         // NEG RETN RETI IM
    0x47, 0x4F, 0x57, 0x5F, 0x67, 0x6F,                         // I, R, RRD, RLD
    0xA0, 0xA8, 0xB0, 0xB8, 0xA1, 0xA9, 0xB1, 0xB9,             // LDx, CPx
    0xA2, 0xAA, 0xB2, 0xBA, 0xA3, 0xAB, 0xB3, 0xBB,             // INx, OUTx
    0xED, 0xFE,                                                 // hand-back, patch
};

std::vector<uint8_t> undefined_second_bytes() {
    std::vector<uint8_t> out;
    for (int b = 0; b < 256; ++b) {
        bool defined = false;
        for (uint8_t d : defined_second_bytes) defined |= (d == b);
        if (!defined) out.push_back(static_cast<uint8_t>(b));
    }
    return out;
}

TEST(ExtendedGroup, EveryUndefinedSecondByteIsSkippedSilently) {
    const std::vector<uint8_t> undefined = undefined_second_bytes();
    ASSERT_EQ(undefined.size(), 194u);
    for (uint8_t b : undefined) {
        SCOPED_TRACE(testing::Message() << "ED " << hex_digits(b));
        CpuRegisters r = busy_state(kOrg);
        // Neighbouring bytes differ under this pattern, so a stray store or block copy is likely
        // to alter something, which a memory full of zeros would hide. The nonzero port value does
        // the same for an unexpected input.
        for (size_t a = 0; a < machine.mem.size(); ++a) machine.mem[a] = static_cast<uint8_t>(a * 7 + 3);
        machine.port_value.fill(0x5A);
        load(kOrg, {0xED, b});
        // Taken after the instruction bytes are loaded; an earlier copy would differ from the
        // final memory at those two addresses.
        const auto mem_before = machine.mem;
        const std::string printed = capture_stdout([&] { step_once(r); });
        CpuRegisters want = r;
        want.PC.set(kOrg + 2);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_TRUE(machine.mem == mem_before);
        // Nothing may follow the two fetches, so even a read whose result is thrown away would
        // fail.
        EXPECT_EQ(text(machine.log), text(fetched(kOrg, {0xED, b})));
        EXPECT_EQ(instr_countdown, 9999);
        EXPECT_EQ(machine.patch_calls, 0);
        EXPECT_EQ(printed, "");
    }
}

TEST(ExtendedGroup, TrapLineForUndefinedSecondBytes) {
    struct Case {
        uint16_t at;  // address of the 0xED byte
        uint8_t second;
        const char* line;
    };
    // The address printed is that of the prefix, not of the byte after it, and both numbers appear
    // in upper-case hexadecimal without leading zeros: 0x00A5 prints as A5 and a second byte of
    // 0x00 as a single 0.
    const Case cases[] = {
        {0x8000, 0x00, "Unrecognized instruction: ED 0 at PC=8000\n"},
        {0x00A5, 0x4C, "Unrecognized instruction: ED 4C at PC=A5\n"},
        {0x1000, 0xFF, "Unrecognized instruction: ED FF at PC=1000\n"},
        {0xFFFF, 0x77, "Unrecognized instruction: ED 77 at PC=FFFF\n"},  // second byte at 0x0000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CpuRegisters r = busy_state(kOrg);
        r.PC.set(c.at);
        machine.mem[c.at] = 0xED;
        machine.mem[static_cast<uint16_t>(c.at + 1)] = c.second;
        const std::string printed = capture_stdout([&] {
            trap_bad_opcodes = true;
            step_once(r);
        });
        EXPECT_EQ(printed, c.line);
        CpuRegisters want = r;
        // A prefix at 0xFFFF takes its second byte from 0x0000, so execution continues at 0x0001.
        // Trapping prints a line but still skips both bytes.
        want.PC.set(static_cast<uint16_t>(c.at + 2));
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(instr_countdown, 9999);
        // The line's second byte is read back from memory once more.
        const uint16_t second_at = static_cast<uint16_t>(c.at + 1);
        EXPECT_EQ(text(machine.log),
                  text(Log{rd(c.at, 0xED), rd(second_at, c.second), rd(second_at, c.second)}));
    }
    // Every undefined byte prints its own value.
    for (uint8_t b : undefined_second_bytes()) {
        CpuRegisters r = busy_state(kOrg);
        load(kOrg, {0xED, b});
        const std::string printed = capture_stdout([&] {
            trap_bad_opcodes = true;
            step_once(r);
        });
        // The expected text is assembled with hex_digits, so a byte below 0x10 is expected as one
        // digit. The address part stays constant because this loop leaves PC at kOrg.
        EXPECT_EQ(printed, "Unrecognized instruction: ED " + hex_digits(b) + " at PC=8000\n");
    }
}

}  // namespace
