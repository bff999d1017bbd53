// The run loop's idling (tick_budget_periods): which step sleeps until the next
// tick, if any. A ticker thread stands in for the host's tick source and ticks
// every 100 ms as the source does every 8.3 ms (storing the flag, then
// notifying); a step that takes 40 ms or more slept. The other steps take
// microseconds, so every run of them falls right after a tick and each sleep
// lasts nearly a whole interval.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "test_hooks.h"

using namespace std::chrono_literals;

namespace {

constexpr auto tick_interval = 100ms;
constexpr auto slept = 40ms;

class Ticker {
public:
    Ticker() : thread_([this] {
        while (!stop_.load()) {
            std::this_thread::sleep_for(tick_interval);
            interrupt_pending.store(1, std::memory_order_release);
            interrupt_pending.notify_one();
        }
    }) {}
    ~Ticker() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct IdleCase {
    const char* what;
    std::vector<uint8_t> code;  // at 0; the rest of memory is NOPs
    uint8_t iff;                // at the start
    int32_t budget;             // tick_budget_periods
    bool raises;                // period_raises_interrupt
    int steps;                  // how many to run
    std::vector<int> sleeping;  // the steps (from 1) that slept
};

// Periods of 10 instructions keep the counts short.
TEST(Idle, StepsThatSleepUntilTheTick) {
    const std::vector<uint8_t> spin = {0x18, 0xFE};  // JR $
    const std::vector<uint8_t> halt = {0x76};        // HALT
    std::vector<uint8_t> work_then_spin(48, 0x00);  // 45 NOPs with interrupts off,
    work_then_spin[45] = 0xFB;                      // then EI; JR $
    work_then_spin[46] = 0x18;
    work_then_spin[47] = 0xFE;
    const IdleCase cases[] = {
        {"no budget: flat out", spin, IFF1, 0, false, 1000, {}},
        {"no budget: HALT spins", halt, IFF1, 0, false, 1000, {}},
        {"polling, 3 periods a tick", spin, IFF1, 3, false, 95, {30, 60, 90}},
        {"polling, 1 period a tick", spin, IFF1, 1, false, 25, {10, 20}},
        {"polling with interrupts off never sleeps", spin, 0, 3, false, 1000, {}},
        {"work with interrupts off is not cut", work_then_spin, 0, 3, false, 85, {50, 80}},
        {"HALT sleeps at once", halt, IFF1, 3, false, 3, {1, 2, 3}},
        {"HALT with interrupts off does nothing", halt, 0, 3, false, 25, {}},
        // Fast-forward: the period's end raises the next tick, so a HALT waits for it there.
        {"HALT runs to the period's end while periods raise ticks", halt, IFF1, 3, true, 25, {}},
    };
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.what);
        CpuRegisters r;
        reset_machine(r);
        machine.logging = false;
        load(0x0000, c.code);
        r.IFF = c.iff;
        r.SP.set(0x8000);
        instr_period = 9;
        tick_budget_periods = c.budget;
        period_raises_interrupt = c.raises;
        std::vector<int> sleeping;
        {
            Ticker ticker;
            cpu_start(r);
            for (int i = 1; i <= c.steps; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                ASSERT_TRUE(cpu_step()) << "step " << i;
                if (std::chrono::steady_clock::now() - t0 >= slept) sleeping.push_back(i);
            }
        }
        period_raises_interrupt = false;
        EXPECT_EQ(sleeping, c.sleeping);
    }
}

// Once the run has been stopped nothing sleeps: the run ends at the period's end
// as it always did, with no tick needed.
TEST(Idle, StoppedRunEndsAtThePeriodsEndWithoutSleeping) {
    for (const uint8_t first : {0x76, 0x00}) {  // a HALT, a run of NOPs
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << int(first));
        CpuRegisters r;
        reset_machine(r);
        machine.logging = false;
        machine.mem[0] = first;
        r.IFF = IFF1;
        instr_period = 9;
        tick_budget_periods = 1;
        Ticker ticker;  // only so that a wrong sleep ends
        cpu_start(r);
        cpu_running = false;
        const auto t0 = std::chrono::steady_clock::now();
        int steps = 1;
        while (cpu_step()) ++steps;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, slept);
        EXPECT_EQ(steps, 10);
    }
}

// With the loop idling, a HALT and a period's end with interrupts enabled sleep
// until a request comes, but not while a call of the host is to come: the run goes
// on to it. A watchdog would wake a loop that slept, and the test fails then.
TEST(Idle, NothingSleepsWhileACallOfTheHostIsToCome) {
    for (const std::vector<uint8_t>& code : {std::vector<uint8_t>{0x76}, std::vector<uint8_t>{0x18, 0xFE}}) {
        CpuRegisters r;
        reset_machine(r);
        machine.logging = false;
        load(0x0000, code);
        r.IFF = IFF1;
        r.SP.set(0x8000);
        instr_period = 10;
        tick_budget_periods = 1;
        std::atomic<bool> done{false}, woken{false};
        std::thread watchdog([&] {
            const auto deadline = std::chrono::steady_clock::now() + 3s;
            while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
            if (!done) {
                woken = true;
                raise_pending(pending_input);
            }
        });
        cpu_start(r);
        cpu_call_host_at(95);
        while (machine.periods.empty()) ASSERT_TRUE(cpu_step());
        done = true;
        watchdog.join();
        EXPECT_FALSE(woken) << "the loop slept with a call to come";
        EXPECT_EQ(machine.periods[0].requests, pending_call);
        EXPECT_EQ(machine.periods[0].count, 95u);
    }
}

}  // namespace
