// The run loop's tail: the instruction period and the stop request, and the
// acceptance of interrupts in every mode, HALT, and EI without delay.
//
// Memory that holds zeros is a run of NOPs, which makes a plain instruction
// stream for counting.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_hooks.h"

namespace {

int period_calls() {
    int n = 0;
    for (const HookCall& c : machine.log) n += c.kind == HookKind::Period;
    return n;
}

// cpu_step answers false exactly at the end of the first period after the stop
// request, and the period spans instr_period + 1 instructions.
TEST(RunLoopPeriod, StopIsSeenOnlyAtThePeriodsEnd) {
    for (int32_t length : {0, 1, 5, 10000}) {
        SCOPED_TRACE(testing::Message() << "instr_period = " << length);
        CpuRegisters r;
        reset_machine(r);
        instr_period = length;
        cpu_start(r);
        EXPECT_EQ(instr_countdown, length);
        cpu_running = false;
        for (int i = 1; i <= length; ++i) ASSERT_TRUE(cpu_step()) << "instruction " << i;
        EXPECT_EQ(instr_countdown, 0);
        EXPECT_FALSE(cpu_step());
        EXPECT_EQ(live_regs.PC.word(), length + 1) << "every instruction of the period ran";
        EXPECT_EQ(instr_countdown, -1);
        EXPECT_EQ(period_calls(), 0) << "period_hook is for pending interrupts only";
    }
}

TEST(RunLoopPeriod, DefaultPeriodIs10001InstructionsAndReloads) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    cpu_start(r);
    for (int i = 1; i <= 10001; ++i) ASSERT_TRUE(cpu_step()) << "instruction " << i;
    EXPECT_EQ(instr_countdown, 10000) << "reloaded at the end of the first period";
    // A stop request right after the reload waits for the whole next period.
    cpu_running = false;
    for (int i = 1; i <= 10000; ++i) ASSERT_TRUE(cpu_step()) << "instruction " << i;
    EXPECT_FALSE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 20002);
}

// The run ends before the tail looks at a pending interrupt.
TEST(RunLoopPeriod, EndingRunLeavesPendingInterruptUntaken) {
    CpuRegisters r;
    reset_machine(r);
    r.IFF = IFF1;
    instr_period = 2;
    machine.vectors = {0x0008};
    cpu_start(r);
    ASSERT_TRUE(cpu_step());
    ASSERT_TRUE(cpu_step());
    cpu_running = false;
    interrupt_pending.store(1);
    EXPECT_FALSE(cpu_step());
    EXPECT_EQ(period_calls(), 0);
    EXPECT_EQ(interrupt_pending.load(), 1);
    EXPECT_EQ(live_regs.PC.word(), 3);
    EXPECT_EQ(live_regs.IFF, IFF1);
}

TEST(RunLoopPeriod, ExpiryRaisesInterruptWhenConfigured) {
    CpuRegisters r;
    reset_machine(r);
    r.IFF = IFF1 | IM1;
    r.SP.set(0x8000);
    instr_period = 2;
    period_raises_interrupt = true;
    machine.vectors = {0x0010};
    cpu_start(r);
    ASSERT_TRUE(cpu_step());
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(period_calls(), 0);
    machine.log.clear();
    ASSERT_TRUE(cpu_step());  // third instruction: the period expires
    EXPECT_EQ(text(machine.log),
              text({rd(0x0002, 0x00), period(0x0010), wr(0x7FFF, 0x00), wr(0x7FFE, 0x03)}));
    EXPECT_EQ(live_regs.PC.word(), 0x0038);
    EXPECT_EQ(instr_countdown, 2);
    EXPECT_EQ(interrupt_pending.load(), 0);
}

TEST(RunLoopPeriod, EachExpiryCallsPeriodHookOnceEvenWithInterruptsOff) {
    CpuRegisters r;
    reset_machine(r);
    instr_period = 2;
    period_raises_interrupt = true;
    cpu_start(r);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(cpu_step());
    EXPECT_EQ(period_calls(), 3);
    EXPECT_EQ(live_regs.PC.word(), 9) << "dropped interrupts do not disturb the program";
}

// One instruction at 0x1230 (a NOP), then the pending interrupt.
struct EntryCase {
    const char* name;
    uint8_t iff;
    uint16_t vector;
    bool taken;
    uint16_t pc_out;
    uint8_t iff_out;
    bool reads_table;  // mode 2: the new PC from I * 256 + (vector & 0xFE)
};

TEST(InterruptEntry, EveryModeAndNmi) {
    const EntryCase cases[] = {
        {"mode 0 vector 0x08", IFF1, 0x0008, true, 0x0008, IFF2, false},
        {"mode 0 uses the whole vector", IFF1, 0x4321, true, 0x4321, IFF2, false},
        {"mode 1", IFF1 | IM1, 0x0010, true, 0x0038, IM1 | IFF2, false},
        {"mode 2", IFF1 | IM2, 0x0011, true, 0x1234, IM2 | IFF2, true},
        {"mode 2 ignores the vector's high byte", IFF1 | IM2, 0xAB11, true, 0x1234, IM2 | IFF2, true},
        {"mode 2 wins over mode 1", IFF1 | IM1 | IM2, 0x0010, true, 0x1234, IM1 | IM2 | IFF2, true},
        {"NMI with IFF1 clear", IFF2, 0x0066, true, 0x0066, 0x00, false},
        {"NMI in mode 1", IFF1 | IM1, 0x0066, true, 0x0066, IM1 | IFF2, false},
        {"NMI in mode 2 reads no table", IFF1 | IM2, 0x0066, true, 0x0066, IM2 | IFF2, false},
        {"dropped after reset", 0x00, 0x0008, false, 0x1231, 0x00, false},
        {"dropped with IFF1 clear", IM1 | IFF2, 0x0010, false, 0x1231, IM1 | IFF2, false},
        {"no interrupt: vector 0xFFFF", IFF1 | IM1, 0xFFFF, false, 0x1231, IFF1 | IM1, false},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r;
        reset_machine(r);
        r.PC.set(0x1230);
        r.SP.set(0x8000);
        r.IFF = c.iff;
        r.I = 0x20;
        machine.mem[0x2010] = 0x34;
        machine.mem[0x2011] = 0x12;
        machine.vectors = {c.vector};
        cpu_start(r);
        interrupt_pending.store(1);
        ASSERT_TRUE(cpu_step());

        std::vector<HookCall> want = {rd(0x1230, 0x00), period(c.vector)};
        if (c.taken) {
            want.push_back(wr(0x7FFF, 0x12));  // high byte of the return address first
            want.push_back(wr(0x7FFE, 0x31));
        }
        if (c.reads_table) {
            want.push_back(rd(0x2010, 0x34));
            want.push_back(rd(0x2011, 0x12));
        }
        EXPECT_EQ(text(machine.log), text(want));
        EXPECT_EQ(live_regs.PC.word(), c.pc_out);
        EXPECT_EQ(live_regs.SP.word(), c.taken ? 0x7FFE : 0x8000);
        EXPECT_EQ(live_regs.IFF, c.iff_out);
        EXPECT_EQ(interrupt_pending.load(), 0);
        EXPECT_EQ(instr_countdown, 9999) << "the entry itself is not counted";
    }
}

// After an entry the next instruction is fetched from the new PC.
TEST(InterruptEntry, ContinuesAtTheVectorsAddress) {
    CpuRegisters r;
    reset_machine(r);
    r.IFF = IFF1;
    r.SP.set(0x8000);
    load(0x0008, {0x3E, 0x5A});  // LD A,0x5A
    machine.vectors = {0x0008};
    cpu_start(r);
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.AF.hi, 0x5A);
    EXPECT_EQ(live_regs.PC.word(), 0x000A);
}

TEST(Halt, WaitsOnItselfUntilAnInterruptStepsPastIt) {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(0x0100);
    r.SP.set(0x8000);
    r.IFF = IFF1;
    machine.mem[0x0100] = 0x76;
    cpu_start(r);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0100);
    EXPECT_EQ(live_regs.IFF, IFF1 | HALTED);
    EXPECT_EQ(text(machine.log), text({rd(0x0100, 0x76), rd(0x0100, 0x76),
                                               rd(0x0100, 0x76), rd(0x0100, 0x76)}));
    EXPECT_EQ(instr_countdown, 10000 - 4) << "every pass counts as an instruction";

    // No interrupt (vector 0xFFFF) leaves it halted.
    machine.log.clear();
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0100);
    EXPECT_EQ(live_regs.IFF, IFF1 | HALTED);

    machine.log.clear();
    machine.vectors = {0x0010};
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(text(machine.log),
              text({rd(0x0100, 0x76), period(0x0010), wr(0x7FFF, 0x01), wr(0x7FFE, 0x01)}));
    EXPECT_EQ(live_regs.PC.word(), 0x0010);
    EXPECT_EQ(live_regs.IFF, IFF2);
}

TEST(Halt, NmiAlsoStepsPastIt) {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(0x0100);
    r.SP.set(0x8000);
    r.IFF = IFF1 | IM1;
    machine.mem[0x0100] = 0x76;
    cpu_start(r);
    ASSERT_TRUE(cpu_step());
    machine.vectors = {0x0066};
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0066);
    EXPECT_EQ(live_regs.IFF, IM1 | IFF2);
    EXPECT_EQ(machine.mem[0x7FFF], 0x01);
    EXPECT_EQ(machine.mem[0x7FFE], 0x01);
}

TEST(Halt, DoesNothingWithInterruptsDisabled) {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(0x0100);
    load(0x0100, {0x76, 0x3E, 0x42});  // HALT; LD A,0x42
    cpu_start(r);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0101);
    EXPECT_EQ(live_regs.IFF, 0);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.AF.hi, 0x42);
}

// EI takes effect at once: an interrupt pending at the end of the EI is taken
// before the instruction after it, whose address is the one pushed.
TEST(EnableInterrupts, NoDelayBeforeAPendingInterrupt) {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(0x0200);
    r.SP.set(0x8000);
    load(0x0200, {0xFB, 0xC9});  // EI; RET
    machine.vectors = {0x0008};
    cpu_start(r);
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(text(machine.log),
              text({rd(0x0200, 0xFB), period(0x0008), wr(0x7FFF, 0x02), wr(0x7FFE, 0x01)}));
    EXPECT_EQ(live_regs.PC.word(), 0x0008);
    EXPECT_EQ(live_regs.IFF, IFF2);
}

TEST(EnableInterrupts, DiDropsAnInterruptPendingAtItsEnd) {
    CpuRegisters r;
    reset_machine(r);
    r.PC.set(0x0200);
    r.IFF = IFF1;
    load(0x0200, {0xF3});  // DI
    machine.vectors = {0x0008};
    cpu_start(r);
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(text(machine.log), text({rd(0x0200, 0xF3), period(0x0008)}));
    EXPECT_EQ(live_regs.PC.word(), 0x0201);
    EXPECT_EQ(live_regs.IFF, 0);
}

// Ticks do not queue: a dropped interrupt is gone, and the next one taken
// gets the next vector.
TEST(InterruptEntry, DroppedInterruptIsNotHeldForLater) {
    CpuRegisters r;
    reset_machine(r);
    r.SP.set(0x8000);
    load(0x0000, {0x00, 0xFB, 0x00});  // NOP; EI; NOP
    machine.vectors = {0x0008, 0x0010};
    cpu_start(r);
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());  // NOP with interrupts off: 0x0008 dropped
    ASSERT_TRUE(cpu_step());  // EI, nothing pending
    EXPECT_EQ(live_regs.PC.word(), 0x0002);
    EXPECT_EQ(period_calls(), 1);
    interrupt_pending.store(1);
    ASSERT_TRUE(cpu_step());
    EXPECT_EQ(live_regs.PC.word(), 0x0010);
    EXPECT_EQ(machine.mem[0x7FFE], 0x03);
}

}  // namespace
