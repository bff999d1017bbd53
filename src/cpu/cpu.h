// The Z80 core: register file, run state and the run loop.
//
// What it offers
//   CpuRegisters   the whole CPU state, pairs readable whole and as bytes.
//   live_regs      the one record every instruction works on while the core runs.
//   cpu_reset      power-on state (PC 0, SP 0xF000, everything else 0).
//   cpu_run        runs a copy of a record until the board asks to stop; returns PC.
//   cpu_start      the run loop's entry steps alone (load live_regs, arm the period).
//   cpu_step       one instruction on live_regs plus the loop's tail; false once the
//                  run must end. cpu_run is cpu_start followed by cpu_step in a loop.
//
// Who calls it
//   The play phase calls cpu_reset and cpu_run once. Tests and tools call cpu_start
//   and cpu_step to single-step. The core reaches memory, ports and the interrupt
//   source only through the six hooks of board_hooks.h, which whoever links the core
//   defines (the board for the program, a flat memory for tests and benchmarks), and
//   through the memory pages those hooks publish there. cpu_start empties the table
//   of pages.
//
// What the board sees of the state
//   While it runs, the loop keeps PC, A, F and instr_countdown in locals of its own.
//   They are written back whenever the core calls period_hook or patch_hook, and
//   when cpu_step and cpu_run return: live_regs and instr_countdown are then exact,
//   and whatever they hold when the hook returns (another state put back, say) is
//   what the next instruction runs with. Inside mem_read, mem_write, port_in and
//   port_out those four may lag behind in live_regs.
//
// Threads
//   Everything here runs on the one emulation thread, except interrupt_pending: the
//   host's tick source (and whatever else wants period_hook called at once) stores 1
//   into it from a thread of its own and notifies it, the run loop tests and clears
//   it, and waits on it when it idles (tick_budget_periods). It is a lock-free atomic
//   byte; ticks do not queue.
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
// before each call of period_hook.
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
// (the program sets it): a HALT with interrupts enabled sleeps until the next tick,
// and so does the loop at the first period expiry from the Nth after a tick on that
// finds interrupts enabled, so a game that waits by polling memory gets at least
// N-1 whole periods of instructions per tick, and work done with interrupts
// disabled is never cut short.
// Neither sleeps once the run has been stopped, so the run still ends at the
// period's end. The sleep waits on interrupt_pending, which the host notifies.
extern int32_t tick_budget_periods;

// The run loop's one wait: returns once interrupt_pending is set (at once if it is),
// leaving it set. A host that holds the run inside period_hook waits here too.
void wait_for_interrupt_pending();

void cpu_reset(CpuRegisters& regs);
void cpu_start(const CpuRegisters& regs);
bool cpu_step();
uint16_t cpu_run(CpuRegisters regs);
