// The register record the core runs on, the run-state flags and the run-loop
// settings, and the power-on state.
#include "cpu/cpu.h"

CpuRegisters live_regs;

bool cpu_running = false;
std::atomic<uint8_t> interrupt_pending{0};

int32_t instr_period = 10000;
bool period_raises_interrupt = false;
bool trap_bad_opcodes = false;
int32_t instr_countdown = 0;
int32_t tick_budget_periods = 0;

// PC 0 and SP 0xF000; interrupt mode 0, interrupts disabled, not halted.
void cpu_reset(CpuRegisters& regs) {
    regs = CpuRegisters{};
    regs.SP.set(0xF000);
}
