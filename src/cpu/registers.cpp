// The register record the core runs on, the run-state flags, the run-loop
// settings, the table of published memory pages, and the power-on state.
#include "board/board_hooks.h"
#include "cpu/cpu.h"

CpuRegisters live_regs;
MemoryPages memory_pages{};

bool cpu_running = false;
std::atomic<uint8_t> interrupt_pending{0};
uint8_t period_requests = 0;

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
