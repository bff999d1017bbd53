// Random programs: random memory and random register state, run for a few million
// instructions in all, with interrupts raised now and then. Any byte sequence is a
// program, so the core must neither crash nor read or write out of range, which
// the sanitizer build checks; the test itself asserts the run-loop invariants that
// hold for every program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "test_hooks.h"

namespace {

constexpr uint8_t unused_iff_bits = 0x38;

struct RunSettings {
    int32_t period;
    bool period_interrupts;
    int steps;          // steps before the stop request
    int interrupt_odds;  // one pending interrupt per this many steps, on average
};

CpuRegisters random_registers(std::mt19937& rng) {
    auto word = [&] { return static_cast<uint16_t>(rng()); };
    CpuRegisters r;
    for (RegPair* p : {&r.AF, &r.BC, &r.DE, &r.HL, &r.IX, &r.IY, &r.PC, &r.SP, &r.AF_alt,
                       &r.BC_alt, &r.DE_alt, &r.HL_alt})
        p->set(word());
    // Any mix of IFF1, the mode bits and IFF2; not halted, since only a HALT byte
    // may hold the core there.
    r.IFF = static_cast<uint8_t>(rng() & (IFF1 | IM1 | IM2 | IFF2));
    r.I = static_cast<uint8_t>(rng());
    return r;
}

uint16_t random_vector(std::mt19937& rng) {
    switch (rng() % 5) {
        case 0: return 0x0008;
        case 1: return 0x0010;
        case 2: return 0x0066;
        case 3: return 0xFFFF;
        default: return static_cast<uint16_t>(rng());
    }
}

// A prefix that the next byte hands back costs no count: DD/FD before DD/FD, and
// ED before ED. The first two bytes at PC are exactly what the step will fetch.
bool hands_back(uint16_t pc) {
    const uint8_t b0 = machine.mem[pc];
    const uint8_t b1 = machine.mem[static_cast<uint16_t>(pc + 1)];
    auto index_prefix = [](uint8_t b) { return b == 0xDD || b == 0xFD; };
    return (b0 == 0xED && b1 == 0xED) || (index_prefix(b0) && index_prefix(b1));
}

void check_state(const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(live_regs.IFF & unused_iff_bits, 0) << "core set an unused IFF bit";
    if (live_regs.IFF & HALTED) {
        ASSERT_TRUE(live_regs.IFF & IFF1) << "halted with interrupts disabled";
        ASSERT_EQ(machine.mem[live_regs.PC.word()], 0x76) << "halted off a HALT byte";
    }
}

// One run from a random state: `steps` steps with interrupts raised now and then,
// then a stop request, after which the run must end within the countdown.
void random_run(std::mt19937& rng, const RunSettings& s) {
    CpuRegisters start;
    reset_machine(start);
    machine.logging = false;
    for (uint8_t& b : machine.mem) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : machine.port_value) b = static_cast<uint8_t>(rng());
    instr_period = s.period;
    period_raises_interrupt = s.period_interrupts;
    start = random_registers(rng);
    cpu_start(start);

    for (int i = 0; i < s.steps; ++i) {
        const bool raise = rng() % s.interrupt_odds == 0;
        if (raise) {
            interrupt_pending.store(1);
            if (rng() % 8 != 0) machine.vectors.push_back(random_vector(rng));
        }
        ASSERT_TRUE(cpu_step()) << "run ended while cpu_running was set";
        ASSERT_EQ(interrupt_pending.load(), 0) << "pending interrupt not taken up";
        if (!s.period_interrupts) {
            ASSERT_TRUE(machine.vectors.empty()) << "period_hook not called once per interrupt";
        }
        machine.vectors.clear();
        check_state("running");
        if (::testing::Test::HasFatalFailure()) return;
    }

    // The board's stop request is seen only at a period expiry: the countdown's
    // worth of instructions and one more, fewer when a block instruction charges
    // ahead, plus any handed-back prefixes, which cost nothing.
    cpu_running = false;
    const int64_t allowed = int64_t{instr_countdown} + 1;
    int64_t counted = 0;
    for (;;) {
        const bool free_prefix = hands_back(live_regs.PC.word());
        const bool more = cpu_step();
        if (!free_prefix) ++counted;
        ASSERT_LE(counted, allowed) << "run did not end at the period's expiry";
        if (!more) break;
        machine.vectors.clear();
        check_state("stopping");
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(instr_countdown, -1);
}

TEST(RandomPrograms, RunWithoutFaultAndEndOnStop) {
    // Short periods make expiries, reloads and block charges near the end of a
    // period common; the program's own period checks the usual case.
    const RunSettings settings[] = {
        {10000, false, 40000, 400},
        {10000, false, 40000, 5000},
        {37, false, 10000, 50},
        {300, true, 20000, 1000},
        {0, true, 4000, 100},
        {1, false, 4000, 10},
    };
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        for (int run = 0; run < 12; ++run) {
            const RunSettings& s = settings[run % std::size(settings)];
            SCOPED_TRACE("seed " + std::to_string(seed) + " run " + std::to_string(run));
            random_run(rng, s);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// With the trap switched on, undefined prefixed opcodes print their line; random
// programs meet plenty of them. Every line must be one of the three forms.
TEST(RandomPrograms, TrapLinesAreWellFormed) {
    std::mt19937 rng(99);
    testing::internal::CaptureStdout();
    for (int run = 0; run < 20; ++run) {
        CpuRegisters start;
        reset_machine(start);
        machine.logging = false;
        for (uint8_t& b : machine.mem) b = static_cast<uint8_t>(rng());
        trap_bad_opcodes = true;
        cpu_start(random_registers(rng));
        for (int i = 0; i < 5000; ++i) {
            if (rng() % 500 == 0) {
                interrupt_pending.store(1);
                machine.vectors.push_back(random_vector(rng));
            }
            cpu_step();
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    trap_bad_opcodes = false;

    ASSERT_FALSE(out.empty());
    size_t lines = 0;
    for (size_t pos = 0; pos < out.size();) {
        const size_t end = out.find('\n', pos);
        ASSERT_NE(end, std::string::npos) << "unterminated line";
        const std::string line = out.substr(pos, end - pos);
        unsigned a = 0, b = 0, c = 0;
        char tail = 0;
        const bool ok =
            std::sscanf(line.c_str(), "Unrecognized instruction: ED %X at PC=%X%c", &a, &b, &tail) == 2 ||
            std::sscanf(line.c_str(), "Unrecognized instruction: DD ED at PC=%X%c", &a, &tail) == 1 ||
            std::sscanf(line.c_str(), "Unrecognized instruction: FD ED at PC=%X%c", &a, &tail) == 1 ||
            std::sscanf(line.c_str(), "Unrecognized instruction: DD CB %X %X at PC=%X%c", &a, &b, &c, &tail) == 3 ||
            std::sscanf(line.c_str(), "Unrecognized instruction: FD CB %X %X at PC=%X%c", &a, &b, &c, &tail) == 3;
        EXPECT_TRUE(ok) << line;
        // Numbers in upper-case hex without leading zeros.
        std::string token;
        for (char ch : line.substr(26) + " ") {
            if (ch == ' ' || ch == '=') {
                if (!token.empty() && token.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
                    EXPECT_EQ(token.find_first_of("abcdef"), std::string::npos) << line;
                    EXPECT_TRUE(token == "0" || token[0] != '0') << line;
                }
                token.clear();
            } else {
                token += ch;
            }
        }
        ++lines;
        pos = end + 1;
    }
    EXPECT_GT(lines, 10u);
}

}  // namespace
