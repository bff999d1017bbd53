// The requests and the host's calls: period_hook told which requests it answers,
// the count of instructions, and a call the host asks for at a count, which comes
// exactly there and changes nothing the machine sees: not the period's end, not LD
// A,R, not the block instructions' charge.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_hooks.h"

namespace {

constexpr uint8_t LD_A_R[] = {0xED, 0x5F};

// NOPs counted one each: the count at each call is the instruction it follows.
TEST(HostCalls, ACallComesAtTheEndOfTheInstructionThatReachesItsCount) {
    for (const uint64_t at : {1ull, 2ull, 7ull, 10001ull, 10002ull, 25000ull}) {
        SCOPED_TRACE(at);
        CpuRegisters r;
        reset_machine(r);
        machine.logging = false;
        cpu_start(r);
        cpu_call_host_at(at);
        for (uint64_t k = 0; k < at + 5; ++k) ASSERT_TRUE(cpu_step());
        ASSERT_EQ(machine.periods.size(), 1u);
        EXPECT_EQ(machine.periods[0].requests, pending_call);
        EXPECT_EQ(machine.periods[0].count, at);
        EXPECT_EQ(live_regs.PC.word(), at + 5) << "the call costs no instruction";
        EXPECT_EQ(cpu_host_call(), 0u) << "a call comes once";
    }
}

// A call asked for between cpu_start and cpu_run_on comes at its count, as one
// asked for before a step does; the run then ends where the board stops it.
TEST(HostCalls, ACallAskedForBeforeTheRunComesInIt) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    instr_period = 99;
    cpu_start(r);
    cpu_call_host_at(42);
    machine.at_period = [] { cpu_running = false; };
    (void)cpu_run_on();
    machine.at_period = nullptr;
    instr_period = 10000;
    ASSERT_EQ(machine.periods.size(), 1u);
    EXPECT_EQ(machine.periods[0].requests, pending_call);
    EXPECT_EQ(machine.periods[0].count, 42u);
    EXPECT_EQ(cpu_instruction_count(), 100u) << "the run ends at the period's end";
}

// The requests raised and the call due come to one call of period_hook, which is
// told all of them; a request raised twice is one.
TEST(HostCalls, PeriodHookIsToldEveryRequestItAnswers) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    cpu_start(r);
    cpu_call_host_at(3);
    ASSERT_TRUE(cpu_step());
    raise_pending(pending_input);
    raise_pending(pending_input);
    ASSERT_TRUE(cpu_step());
    raise_pending(pending_tick);
    ASSERT_TRUE(cpu_step());  // the call's count: it and the tick come together
    raise_pending(pending_tick | pending_stop);
    cpu_call_host_at(cpu_instruction_count() + 1);
    ASSERT_TRUE(cpu_step());
    ASSERT_EQ(machine.periods.size(), 3u);
    EXPECT_EQ(machine.periods[0].requests, pending_input);
    EXPECT_EQ(machine.periods[0].count, 2u);
    EXPECT_EQ(machine.periods[1].requests, pending_tick | pending_call);
    EXPECT_EQ(machine.periods[1].count, 3u);
    EXPECT_EQ(machine.periods[2].requests, pending_tick | pending_stop | pending_call);
    EXPECT_EQ(machine.periods[2].count, 4u);
    EXPECT_EQ(interrupt_pending.load(), 0);
}

// A program that reads LD A,R into memory after every few instructions, run with
// the host asking for calls at odd places and without: what it stores, the
// period's ends (seen as the countdown at each call) and the count at every port
// read are the same.
TEST(HostCalls, TheMachineSeesNothingOfTheHostsCalls) {
    // 0000: LD A,R; LD (HL),A; INC HL; IN A,(0); LDIR (BC = 37); LD BC,37; JR 0000
    const std::vector<uint8_t> program = {0xED, 0x5F, 0x77, 0x23, 0xDB, 0x00, 0xED, 0xB0,
                                          0x01, 0x25, 0x00, 0x18, 0xF3};
    struct Run {
        std::vector<uint8_t> stored;
        std::vector<uint64_t> in_counts;
        int32_t countdown_at_end;
        uint64_t count_at_end;
        CpuRegisters regs;
    };
    const auto run = [&](bool with_calls) {
        CpuRegisters r;
        reset_machine(r);
        machine.logging = false;
        instr_period = 97;
        load(0x0000, program);
        r.HL.set(0x8000);
        r.DE.set(0xC000);
        r.BC.set(37);
        cpu_start(r);
        // From inside the hook, as a host asks: the next call 1, then 2, ... 61 later.
        static uint64_t gap;
        gap = 1;
        if (with_calls) {
            cpu_call_host_at(5);
            machine.at_period = [] { cpu_call_host_after(gap = gap % 61 + 1); };
        }
        for (int k = 0; k < 20000; ++k) EXPECT_TRUE(cpu_step());
        Run out{{machine.mem.begin() + 0x8000, machine.mem.begin() + 0x8000 + 2048},
                machine.in_counts, instr_countdown, cpu_instruction_count(), live_regs};
        EXPECT_EQ(with_calls, !machine.periods.empty());
        return out;
    };
    const Run plain = run(false), called = run(true);
    EXPECT_EQ(called.stored, plain.stored);
    EXPECT_EQ(called.in_counts, plain.in_counts);
    EXPECT_EQ(called.countdown_at_end, plain.countdown_at_end);
    EXPECT_EQ(called.count_at_end, plain.count_at_end);
    EXPECT_EQ(to_string(called.regs), to_string(plain.regs));
    EXPECT_GT(machine.periods.size(), 500u);
}

// A block instruction charged past the count of a call: the call comes at that
// instruction's end, and the period goes on as the charge says.
TEST(HostCalls, ACallPassedByABlockChargeComesAtTheInstructionsEnd) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    load(0x0000, {0x01, 0x64, 0x00, 0xED, 0xB0});  // LD BC,100; LDIR
    r.HL.set(0x8000);
    r.DE.set(0x9000);
    cpu_start(r);
    cpu_call_host_at(10);
    ASSERT_TRUE(cpu_step());  // LD BC: 1 counted
    ASSERT_TRUE(cpu_step());  // LDIR: charged 100, and its own 1
    ASSERT_EQ(machine.periods.size(), 1u);
    EXPECT_EQ(machine.periods[0].count, 102u);
    EXPECT_EQ(machine.periods[0].countdown, 10000 - 102);
    EXPECT_EQ(instr_countdown, 10000 - 102);
}

// The count: one an instruction, a block instruction as charged, a prefix handed
// back none; exact in the port hooks.
TEST(HostCalls, TheCountIsExactInThePortHooks) {
    CpuRegisters r;
    reset_machine(r);
    machine.logging = false;
    // IN A,(0); DD DD IN A,(0); LD B,3; INIR (C = 0); IN A,(0)
    load(0x0000, {0xDB, 0x00, 0xDD, 0xDD, 0xDB, 0x00, 0x06, 0x03, 0x0E, 0x00, 0xED, 0xB2, 0xDB, 0x00});
    r.HL.set(0x8000);
    cpu_start(r);
    for (int k = 0; k < 8; ++k) ASSERT_TRUE(cpu_step());
    // The first DD is handed back and counts nothing, so DD IN comes right after
    // the first IN. INIR is charged its 3 up front, so its reads see the charge.
    EXPECT_EQ(machine.in_counts, (std::vector<uint64_t>{0, 1, 4 + 3, 4 + 3, 4 + 3, 8}));
}

}  // namespace
