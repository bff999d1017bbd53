// The CB group: rotates and shifts, BIT, RES and SET on every register and on
// the byte at HL, for all 256 second bytes.
//
// The sweep checks every second byte against a model that moves bits in an
// array and counts them, and the worked values pin the flags by hand.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "test_hooks.h"

namespace {

constexpr uint16_t kStart = 0x0100;
constexpr uint16_t kHL = 0x4D2E;

struct Expected {
    uint8_t value;  // the operand afterwards
    uint8_t f;
    bool writes;    // (HL) forms: whether the byte is written back
};

// Model of one CB instruction on operand x with flags f.
Expected model(uint8_t second, uint8_t x, uint8_t f) {
    const int cls = second >> 6, y = (second >> 3) & 7;
    std::array<int, 8> in{}, out{};
    for (int i = 0; i < 8; ++i) in[i] = (x >> i) & 1;
    auto pack = [](const std::array<int, 8>& bits) {
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint8_t>(bits[i] << i);
        return v;
    };
    switch (cls) {
        case 0: {
            // y: 0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA, 5 SRA, 6 SLL, 7 SRL
            const bool shifts_left = y % 2 == 0;
            const int dropped = shifts_left ? in[7] : in[0];
            int incoming = 0;
            switch (y) {
                case 0: incoming = in[7]; break;
                case 1: incoming = in[0]; break;
                case 2:
                case 3: incoming = f & 1; break;
                case 4: incoming = 0; break;
                case 5: incoming = in[7]; break;
                case 6: incoming = 1; break;
                case 7: incoming = 0; break;
            }
            for (int i = 0; i < 8; ++i) {
                const int from = shifts_left ? i - 1 : i + 1;
                out[i] = (from < 0 || from > 7) ? incoming : in[from];
            }
            int ones = 0;
            for (int b : out) ones += b;
            const uint8_t r = pack(out);
            const uint8_t nf = static_cast<uint8_t>((out[7] ? 0x80 : 0) | (r == 0 ? 0x40 : 0) |
                                                    (ones % 2 == 0 ? 0x04 : 0) | dropped);
            return {r, nf, true};
        }
        case 1: {
            // Z is the inverse of the tested bit, H set, N clear, the rest kept.
            uint8_t nf = static_cast<uint8_t>(f | 0x10);
            nf = static_cast<uint8_t>(nf & ~0x02);
            nf = static_cast<uint8_t>(in[y] ? (nf & ~0x40) : (nf | 0x40));
            return {x, nf, false};
        }
        default:
            out = in;
            out[y] = cls == 3;
            return {pack(out), f, true};
    }
}

// Every second byte, every operand value, carry clear and set, with the other
// flags both ways: value and F against the model.
TEST(BitGroup, EverySecondByteAndOperandAgainstBitModel) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    r.HL.set(kHL);
    const uint8_t f_inputs[] = {0x00, 0xFF, 0x01, 0xFE};
    for (int second = 0; second < 256; ++second) {
        const int z = second & 7;
        load(0, {0xCB, static_cast<uint8_t>(second)});
        for (int x = 0; x < 256; ++x)
            for (uint8_t f : f_inputs) {
                CpuRegisters s = r;
                s.AF.lo = f;
                if (z == 6)
                    machine.mem[kHL] = static_cast<uint8_t>(x);
                else
                    reg8(s, z) = static_cast<uint8_t>(x);
                run_steps(s, 1);
                const uint8_t got = z == 6 ? machine.mem[kHL] : reg8(live_regs, z);
                const Expected want = model(static_cast<uint8_t>(second), static_cast<uint8_t>(x), f);
                if (got != want.value || live_regs.AF.lo != want.f) {
                    ADD_FAILURE() << std::hex << "CB 0x" << second << " x=0x" << x << " F=0x"
                                  << int(f) << ": got 0x" << int(got) << " F=0x"
                                  << int(live_regs.AF.lo) << ", want 0x" << int(want.value)
                                  << " F=0x" << int(want.f);
                    return;
                }
            }
    }
}

// Every second byte from one state: only the operand and F change, PC ends two
// beyond the prefix, the tail counts one instruction, and the (HL) forms make
// one read and (except BIT) one write of the same address.
TEST(BitGroup, EverySecondByteTouchesOnlyItsOperand) {
    for (int second = 0; second < 256; ++second) {
        SCOPED_TRACE(testing::Message() << "CB 0x" << std::hex << second);
        const int z = second & 7;
        CpuRegisters r;
        reset_machine(r);
        r.AF.set(0x96C4);
        r.BC.set(0x1A2B);
        r.DE.set(0x3C5D);
        r.HL.set(kHL);
        r.IX.set(0x1357);
        r.IY.set(0x2468);
        r.SP.set(0x8000);
        r.PC.set(kStart);
        r.AF_alt.set(0xA0F0);
        r.BC_alt.set(0xB0B1);
        r.DE_alt.set(0xD0D1);
        r.HL_alt.set(0xE0E1);
        r.IFF = IFF1 | IM1;
        r.I = 0x3F;
        machine.mem[kHL] = 0xA5;
        load(kStart, {0xCB, static_cast<uint8_t>(second)});

        const uint8_t x = z == 6 ? 0xA5 : reg8(r, z);
        const Expected e = model(static_cast<uint8_t>(second), x, r.AF.lo);
        CpuRegisters want = r;
        want.AF.lo = e.f;
        if (z != 6) reg8(want, z) = e.value;
        want.PC.set(kStart + 2);
        std::vector<HookCall> log = {rd(kStart, 0xCB), rd(kStart + 1, static_cast<uint8_t>(second))};
        if (z == 6) {
            log.push_back(rd(kHL, 0xA5));
            if (e.writes) log.push_back(wr(kHL, e.value));
        }
        ASSERT_TRUE(run_steps(r, 1));
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(log));
        EXPECT_EQ(instr_countdown, 9999);
    }
}

TEST(BitGroup, WorkedValues) {
    struct Case {
        const char* name;
        uint8_t second, x, f_in, x_out, f_out;
    };
    const Case cases[] = {
        {"RLC B", 0x00, 0x85, 0x00, 0x0B, 0x01},
        {"RLC B, any F", 0x00, 0x85, 0xFF, 0x0B, 0x01},
        {"RLC A of zero", 0x07, 0x00, 0xFF, 0x00, 0x44},
        {"RRC C", 0x09, 0x01, 0x00, 0x80, 0x81},
        {"RL A, carry clear", 0x17, 0x80, 0x00, 0x00, 0x45},
        {"RL A, carry set", 0x17, 0x80, 0xFF, 0x01, 0x01},
        {"RR A", 0x1F, 0x01, 0x01, 0x80, 0x81},
        {"RR D, carry clear", 0x1A, 0x01, 0xFE, 0x00, 0x45},
        {"SLA A", 0x27, 0x80, 0x00, 0x00, 0x45},
        {"SLA E", 0x23, 0x41, 0x01, 0x82, 0x84},
        {"SRA A", 0x2F, 0x81, 0x00, 0xC0, 0x85},
        {"SRA H, positive", 0x2C, 0x7E, 0xFF, 0x3F, 0x04},
        {"SLL A of 0x80", 0x37, 0x80, 0x00, 0x01, 0x01},
        {"SLL A of zero", 0x37, 0x00, 0x00, 0x01, 0x00},
        {"SRL A", 0x3F, 0x01, 0x00, 0x00, 0x45},
        {"SRL L", 0x3D, 0x80, 0xFF, 0x40, 0x00},
        {"BIT 7,A of 0x00", 0x7F, 0x00, 0xFF, 0x00, 0xFD},
        {"BIT 7,A of 0x80", 0x7F, 0x80, 0xFF, 0x80, 0xBD},
        {"BIT 0,A of 0x01", 0x47, 0x01, 0x00, 0x01, 0x10},
        {"BIT 0,A of 0x00", 0x47, 0x00, 0x00, 0x00, 0x50},
        {"BIT 3,B keeps 0x28", 0x58, 0x08, 0x28, 0x08, 0x38},
        {"RES 7,A", 0xBF, 0xFF, 0x00, 0x7F, 0x00},
        {"RES 0,C already clear", 0x81, 0xFE, 0xFF, 0xFE, 0xFF},
        {"SET 0,D", 0xC2, 0x00, 0x28, 0x01, 0x28},
        {"SET 7,E already set", 0xFB, 0x80, 0x00, 0x80, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r;
        reset_machine(r);
        r.AF.lo = c.f_in;
        const int z = c.second & 7;
        reg8(r, z) = c.x;
        load(0, {0xCB, c.second});
        run_steps(r, 1);
        EXPECT_EQ(reg8(live_regs, z), c.x_out);
        EXPECT_EQ(live_regs.AF.lo, c.f_out);
    }
}

TEST(BitGroup, MemoryFormsReadOnceAndWriteOnce) {
    struct Case {
        const char* name;
        uint8_t second, x, f_in;
        std::vector<HookCall> memory_calls;
        uint8_t f_out;
    };
    const std::vector<Case> cases = {
        {"BIT 0,(HL) writes nothing", 0x46, 0x01, 0x28, {rd(kHL, 0x01)}, 0x38},
        {"BIT 7,(HL)", 0x7E, 0x00, 0xFF, {rd(kHL, 0x00)}, 0xFD},
        {"RES 0,(HL) of a clear bit still writes", 0x86, 0x00, 0xC5, {rd(kHL, 0x00), wr(kHL, 0x00)}, 0xC5},
        {"SET 7,(HL) of a set bit still writes", 0xFE, 0x80, 0x00, {rd(kHL, 0x80), wr(kHL, 0x80)}, 0x00},
        {"SET 3,(HL)", 0xDE, 0x00, 0x00, {rd(kHL, 0x00), wr(kHL, 0x08)}, 0x00},
        {"RLC (HL)", 0x06, 0x85, 0xFF, {rd(kHL, 0x85), wr(kHL, 0x0B)}, 0x01},
        {"SRL (HL)", 0x3E, 0x01, 0x00, {rd(kHL, 0x01), wr(kHL, 0x00)}, 0x45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r;
        reset_machine(r);
        r.HL.set(kHL);
        r.AF.lo = c.f_in;
        machine.mem[kHL] = c.x;
        load(0, {0xCB, c.second});
        run_steps(r, 1);
        std::vector<HookCall> want = {rd(0x0000, 0xCB), rd(0x0001, c.second)};
        want.insert(want.end(), c.memory_calls.begin(), c.memory_calls.end());
        EXPECT_EQ(text(machine.log), text(want));
        EXPECT_EQ(live_regs.AF.lo, c.f_out);
        EXPECT_EQ(live_regs.HL.word(), kHL);
    }
}

// The two bytes are fetched like any others: they wrap at the top of memory.
TEST(BitGroup, SecondByteFetchWrapsAtTheTopOfMemory) {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(0xFFFF);
    r.BC.hi = 0x01;
    machine.mem[0xFFFF] = 0xCB;
    machine.mem[0x0000] = 0x00;  // RLC B
    run_steps(r, 1);
    EXPECT_EQ(live_regs.PC.word(), 0x0001);
    EXPECT_EQ(live_regs.BC.hi, 0x02);
}

// The tail runs once, after both bytes: an interrupt pending during a CB
// instruction returns to the instruction after it.
TEST(BitGroup, PendingInterruptWaitsForTheWholeInstruction) {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(kStart);
    r.SP.set(0x8000);
    r.IFF = IFF1 | IM1;
    r.BC.hi = 0x40;
    load(kStart, {0xCB, 0x00});  // RLC B
    machine.vectors = {0x0008};
    cpu_start(r);
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(text(machine.log),
              text({rd(kStart, 0xCB), rd(kStart + 1, 0x00), period(0x0008),
                        wr(0x7FFF, 0x01), wr(0x7FFE, 0x02)}));
    EXPECT_EQ(live_regs.BC.hi, 0x80);
    EXPECT_EQ(live_regs.PC.word(), 0x0038);
}

}  // namespace
