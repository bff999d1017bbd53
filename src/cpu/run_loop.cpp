// The run loop: fetch, one indexed call through the base table, then the tail that
// counts the instruction against the period and takes up a pending interrupt.
// There is no cycle timing; every instruction counts one.
#include <atomic>

#include "board/board_hooks.h"
#include "cpu/cpu.h"
#include "cpu/groups.h"
#include "cpu/rules.h"

namespace {

constexpr uint16_t no_interrupt = 0xFFFF;
constexpr uint16_t nmi_vector = 0x0066;

// Period expiries since the last tick, against tick_budget_periods. Only a game
// with interrupts enabled can be waiting for the tick; with them disabled it is at
// work (an interrupt handler, a start-up) and runs on whatever the count.
int32_t periods_since_tick = 0;

// The wait itself: interrupt_pending is 0 until the timer stores 1 and notifies.
void sleep_until_tick() { interrupt_pending.wait(0, std::memory_order_acquire); }

// Ask the board for the vector and, if it is accepted, enter the interrupt. Runs
// only when an interrupt is pending, about 120 times a second.
[[gnu::noinline]] void take_interrupt() {
    interrupt_pending.store(0, std::memory_order_relaxed);
    periods_since_tick = 0;
    const uint16_t vector = period_hook();
    CpuRegisters& R = live_regs;
    const bool accepted = (vector != no_interrupt && (R.IFF & IFF1)) || vector == nmi_vector;
    if (!accepted) return;  // dropped, not held until EI

    uint8_t iff = static_cast<uint8_t>(R.IFF & ~(IFF1 | IFF2));
    if (R.IFF & IFF1) iff |= IFF2;
    if (iff & HALTED) {  // PC was left on the HALT
        R.PC.set(static_cast<uint16_t>(R.PC.word() + 1));
        iff &= static_cast<uint8_t>(~HALTED);
    }
    R.IFF = iff;
    push_word(R.PC.word());

    if (vector == nmi_vector) {
        R.PC.set(nmi_vector);
    } else if (R.IFF & IM2) {  // table entry at I:vector, bit 0 cleared
        const auto entry = static_cast<uint16_t>((R.I << 8) | (vector & 0xFE));
        R.PC.set(mem_read_word(entry));
    } else if (R.IFF & IM1) {
        R.PC.set(0x0038);
    } else {  // mode 0: the vector is the address to continue at
        R.PC.set(vector);
    }
}

// One instruction and the tail; false when a period expires with the run stopped.
[[gnu::always_inline]] inline bool run_one() {
    base_table[peek_opcode(0)]();  // the handler steps PC past the opcode

    // Unsigned arithmetic keeps odd settings of instr_period free of overflow.
    const auto left = static_cast<int32_t>(static_cast<uint32_t>(instr_countdown) - 1u);
    instr_countdown = left;
    if (left == -1) [[unlikely]] {
        if (!cpu_running) return false;
        instr_countdown = instr_period;
        if (period_raises_interrupt) interrupt_pending.store(1, std::memory_order_relaxed);
        if (tick_budget_periods > 0 && ++periods_since_tick >= tick_budget_periods && (live_regs.IFF & IFF1))
            sleep_until_tick();
    }
    if (interrupt_pending.load(std::memory_order_relaxed)) [[unlikely]]
        take_interrupt();
    return true;
}

}  // namespace

void idle_until_tick() {
    if (tick_budget_periods > 0 && cpu_running) sleep_until_tick();
}

void cpu_start(const CpuRegisters& regs) {
    live_regs = regs;
    cpu_running = true;
    instr_countdown = instr_period;
    periods_since_tick = 0;
    interrupt_pending.store(0, std::memory_order_relaxed);
}

bool cpu_step() { return run_one(); }

uint16_t cpu_run(CpuRegisters regs) {
    cpu_start(regs);
    while (run_one()) {
    }
    return live_regs.PC.word();
}
