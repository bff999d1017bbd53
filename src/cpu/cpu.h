// The Z80 core: register file, run state and the run loop.
//
// What it offers
//   CpuRegisters and live_regs, the state every instruction works on; cpu_reset,
//   cpu_run (to the board's stop) and, for single-stepping, cpu_start and cpu_step;
//   the run loop's settings (instr_period, tick_budget_periods, ...) and
//   interrupt_pending, its one input from other threads.
//
// Who calls it
//   The play phase calls cpu_reset and cpu_run once; tests and tools single-step.
//   The core reaches memory, ports and interrupts only through the six hooks of
//   board_hooks.h (defined by the board for the program, by a flat memory for
//   tests and benchmarks) and the memory pages those hooks publish. In period_hook
//   and patch_hook, and when cpu_step and cpu_run return, live_regs and
//   instr_countdown are exact, and what they hold when a hook returns is what the
//   next instruction runs with; inside the other four hooks PC, A, F and the
//   countdown may lag behind (the loop keeps them in locals).
//
// On which thread
//   All of it on the one emulation thread, but interrupt_pending: other threads
//   (the tick source, a look of the host, a stop request) store 1 into it and
//   notify; the loop tests it after every instruction and clears it before it
//   calls period_hook.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

// A 16-bit register pair kept as its two bytes, so byte and word views share the
// same storage without any type punning. On a little-endian host word() and set()
// are single 16-bit moves (std::bit_cast of the two bytes): a pair written whole
// and read back whole then never stalls on two separate byte stores.
struct RegPair {
    uint8_t lo = 0;
    uint8_t hi = 0;

    constexpr uint16_t word() const {
        if constexpr (std::endian::native == std::endian::little) return std::bit_cast<uint16_t>(*this);
        else return static_cast<uint16_t>(lo | (hi << 8));
    }
    constexpr void set(uint16_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            *this = std::bit_cast<RegPair>(v);
        } else {
            lo = static_cast<uint8_t>(v);
            hi = static_cast<uint8_t>(v >> 8);
        }
    }
    friend constexpr bool operator==(const RegPair&, const RegPair&) = default;
};
static_assert(sizeof(RegPair) == 2);

struct CpuRegisters {
    RegPair AF;   // A = AF.hi, F = AF.lo
    RegPair BC;
    RegPair DE;
    RegPair HL;
    RegPair IX;
    RegPair IY;
    RegPair PC;
    RegPair SP;
    RegPair AF_alt;  // AF', BC', DE', HL': only ever used whole
    RegPair BC_alt;
    RegPair DE_alt;
    RegPair HL_alt;
    uint8_t IFF = 0;  // the status bits below
    uint8_t I = 0;    // interrupt page register (mode 2 table high byte)

    friend constexpr bool operator==(const CpuRegisters&, const CpuRegisters&) = default;
};

// Bits of CpuRegisters::IFF. Bits 0x08, 0x10 and 0x20 are never used.
inline constexpr uint8_t IFF1 = 0x01;    // maskable interrupts enabled
inline constexpr uint8_t IM1 = 0x02;     // interrupt mode 1
inline constexpr uint8_t IM2 = 0x04;     // interrupt mode 2 (tested before IM1)
inline constexpr uint8_t IFF2 = 0x40;    // copy of IFF1 taken at interrupt entry
inline constexpr uint8_t HALTED = 0x80;  // sitting on a HALT with interrupts enabled

extern CpuRegisters live_regs;

// Cleared by the board (Esc at a read of input port 1); the loop looks at it only
// when an instruction period expires.
extern bool cpu_running;
// Set by the host from its own threads; tested after every instruction and cleared
// before each call of period_hook. Ticks do not queue: a second store before the
// loop takes the first is the same one.
extern std::atomic<uint8_t> interrupt_pending;
static_assert(std::atomic<uint8_t>::is_always_lock_free);

// Run-loop settings. The program never changes instr_period and trap_bad_opcodes,
// and sets period_raises_interrupt only while it fast-forwards; tests set them all.
extern int32_t instr_period;          // 10000: a period spans instr_period + 1 instructions
extern bool period_raises_interrupt;  // false: period expiry raises no interrupt
extern bool trap_bad_opcodes;         // false: undefined prefixed opcodes are skipped silently
extern int32_t instr_countdown;       // instructions left in the current period

// Idling between ticks, so that the host sleeps while the game only waits for its
// next interrupt. 0 (the default): the loop never sleeps and runs flat out. N > 0
// (the program sets it): a HALT with interrupts enabled sleeps until the host next
// raises interrupt_pending (its next tick, or a look of its own), and so does the
// loop at the first period expiry, from the Nth after interrupt_pending was last
// taken, that finds interrupts enabled; so a game that waits by polling memory gets
// at least N-1 whole periods of instructions per tick, and work done with
// interrupts disabled is never cut short.
// Neither sleeps once the run has been stopped, so the run still ends at the
// period's end, and a HALT does not while period_raises_interrupt is set: the
// interrupt it waits for then comes at the period's end. The sleep waits on
// interrupt_pending, which the host notifies.
extern int32_t tick_budget_periods;

// The run loop's one wait: returns once interrupt_pending is set (at once if it is),
// leaving it set. A host that holds the run inside period_hook waits here too.
void wait_for_interrupt_pending();

// Power-on state: PC 0, SP 0xF000, everything else 0.
void cpu_reset(CpuRegisters& regs);
// The run loop's entry steps alone: live_regs loaded from regs, the period armed,
// the table of memory pages emptied (board_hooks.h).
void cpu_start(const CpuRegisters& regs);
// One instruction on live_regs plus the loop's tail; false once the run must end.
bool cpu_step();
// Runs a copy of regs until the board stops the run; returns PC. It is cpu_start
// followed by cpu_step in a loop.
uint16_t cpu_run(CpuRegisters regs);
