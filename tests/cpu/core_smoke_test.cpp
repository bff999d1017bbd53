// A small program that works all five groups together, as a game would, and
// leaves results that are known by hand: a BCD sum kept through IX by a
// subroutine, a block copy and search, and bit work on a byte at IY + d.
#include <gtest/gtest.h>

#include <cstdint>

#include "test_hooks.h"

namespace {

constexpr uint16_t done_at = 0x004D;  // JR $ right after the last instruction

void load_program() {
    load(0x0000, {
        0x31, 0x00, 0x80,        // LD SP,8000h
        0xDD, 0x21, 0x00, 0x90,  // LD IX,9000h      BCD sum, low byte first
        0x0E, 0x00,              // LD C,0           BCD counter
        0x06, 0x63,              // LD B,99
        // loop (0x000B): count 1..99 in BCD and add each to the sum
        0x79,                    // LD A,C
        0xC6, 0x01,              // ADD A,1
        0x27,                    // DAA
        0x4F,                    // LD C,A
        0xCD, 0x70, 0x00,        // CALL add_sum
        0x10, 0xF6,              // DJNZ loop
        // copy 16 bytes, then search the copy for 31h
        0x21, 0x00, 0x91,        // LD HL,9100h
        0x11, 0x00, 0x92,        // LD DE,9200h
        0x01, 0x10, 0x00,        // LD BC,16
        0xED, 0xB0,              // LDIR
        0x21, 0x00, 0x92,        // LD HL,9200h
        0x01, 0x10, 0x00,        // LD BC,16
        0x3E, 0x31,              // LD A,31h
        0xED, 0xB1,              // CPIR
        0x22, 0x10, 0x90,        // LD (9010h),HL
        0xED, 0x43, 0x12, 0x90,  // LD (9012h),BC
        // bit work on (IY+5)
        0xFD, 0x21, 0x20, 0x90,  // LD IY,9020h
        0xFD, 0xCB, 0x05, 0xDE,  // SET 3,(IY+5)
        0xFD, 0xCB, 0x05, 0x06,  // RLC (IY+5)
        0xFD, 0xCB, 0x05, 0x06,  // RLC (IY+5)
        0xFD, 0xCB, 0x05, 0x06,  // RLC (IY+5)
        0xFD, 0x7E, 0x05,        // LD A,(IY+5)
        0xCB, 0x3F,              // SRL A
        0x32, 0x30, 0x90,        // LD (9030h),A
    });
    load(done_at, {0x18, 0xFE});  // JR $
    load(0x0070, {
        // add_sum: (IX+1):(IX+0) += C, in BCD
        0xDD, 0x7E, 0x00,  // LD A,(IX+0)
        0x81,              // ADD A,C
        0x27,              // DAA
        0xDD, 0x77, 0x00,  // LD (IX+0),A
        0xDD, 0x7E, 0x01,  // LD A,(IX+1)
        0xCE, 0x00,        // ADC A,0
        0x27,              // DAA
        0xDD, 0x77, 0x01,  // LD (IX+1),A
        0xC9,              // RET
    });
    for (int i = 0; i < 16; ++i) machine.mem[0x9100 + i] = static_cast<uint8_t>(i * 7);
}

TEST(CoreSmoke, SmallProgramOverAllGroups) {
    CpuRegisters regs;
    reset_machine(regs);
    machine.logging = false;
    load_program();
    // The JR $ must lie right after the last instruction.
    ASSERT_EQ(machine.mem[done_at - 3], 0x32);

    cpu_start(regs);
    int steps = 0;
    while (live_regs.PC.word() != done_at && steps < 10000) {
        ASSERT_TRUE(cpu_step());
        ++steps;
    }
    ASSERT_EQ(live_regs.PC.word(), done_at) << "program did not reach its end";

    EXPECT_EQ(machine.mem[0x9000], 0x50);  // 1 + 2 + ... + 99 = 4950
    EXPECT_EQ(machine.mem[0x9001], 0x49);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(machine.mem[0x9200 + i], i * 7) << i;
    EXPECT_EQ(machine.mem[0x9010], 0x08);  // 31h = 7 * 7 found at 9207h, HL one past
    EXPECT_EQ(machine.mem[0x9011], 0x92);
    EXPECT_EQ(machine.mem[0x9012], 0x08);  // 16 - 8 bytes left to search
    EXPECT_EQ(machine.mem[0x9013], 0x00);
    EXPECT_EQ(machine.mem[0x9025], 0x40);  // 08h rotated left three times
    EXPECT_EQ(machine.mem[0x9030], 0x20);
    EXPECT_EQ(live_regs.SP.word(), 0x8000);  // every CALL returned
}

}  // namespace
