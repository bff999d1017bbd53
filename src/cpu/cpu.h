// The Z80 core: the register file, the run loop and the requests it answers.
//
// The core runs the machine's program on live_regs, one instruction at a time, and
// reaches the machine only through the six hooks of board_hooks.h. It counts
// instructions, not cycles, in periods of instr_period + 1, whose end LD A,R and
// the idling follow. After every instruction it tests interrupt_pending, a mask of
// requests (a tick, the host's input, a stop) that any thread raises; it also
// stops at the instruction count the host asked for (cpu_call_host_at). Either
// means one call of period_hook, which period_requests tells what it answers. The
// host never moves a period's end, so the machine's course depends only on the
// instructions at which its ticks are taken and the values its ports read.
// Everything here runs on the emulation thread but raise_pending.
//
//     CpuRegisters regs;
//     cpu_reset(regs);
//     tick_budget_periods = 2;  // sleep when the game only waits for its tick
//     cpu_run(regs);            // returns once a hook has cleared cpu_running
//
//     // on the tick source's thread, 120 times a second:
//     timer_tick();             // raise_pending(pending_tick)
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

// Cleared by the board to end the run (Esc, a stop request); seen at a period's end.
extern bool cpu_running;

// The requests, one bit each. The host raises the first three; the core adds
// pending_call to what period_hook is told when the host's call comes due.
inline constexpr uint8_t pending_tick = 0x01;   // the board's interrupt is due (timer_tick)
inline constexpr uint8_t pending_input = 0x02;  // the host's inputs changed: it acts on them now
inline constexpr uint8_t pending_stop = 0x04;   // the run is to end (request_stop)
inline constexpr uint8_t pending_call = 0x08;   // the count asked for with cpu_call_host_at
// Tested after every instruction, taken whole (exchange) before each call of
// period_hook. A bit raised twice before it is taken is one request: ticks do not queue.
extern std::atomic<uint8_t> interrupt_pending;
static_assert(std::atomic<uint8_t>::is_always_lock_free);
// Any thread: ors the bits in and wakes a loop that sleeps for them.
void raise_pending(uint8_t bits);
// In period_hook: the requests this call answers.
extern uint8_t period_requests;
// For a host that holds the run inside period_hook (a pause, a rewind): takes what
// is pending, 0 for nothing; or waits for a request first.
uint8_t take_requests();
uint8_t wait_for_requests();
// The run loop's sleep: returns once interrupt_pending is set, leaving it set.
void wait_for_interrupt_pending();

// Instructions counted since cpu_start (a block instruction as it is charged). Exact
// in every hook.
uint64_t cpu_instruction_count();
// From period_hook or patch_hook (or before a step): period_hook is called, with
// pending_call, at the end of the instruction that brings the count to `count`; one
// call at a time, a new one in place of the last, 0 for none. A count already
// reached means the next instruction's end.
void cpu_call_host_at(uint64_t count);
inline void cpu_call_host_after(uint64_t instructions) { cpu_call_host_at(cpu_instruction_count() + instructions); }
// The count of the call to come, 0 for none.
uint64_t cpu_host_call();

// Run-loop settings, fixed while the program runs; tests set them.
extern int32_t instr_period;          // 10000: a period spans instr_period + 1 instructions
extern bool period_raises_interrupt;  // false: a period's end raises no tick
extern bool trap_bad_opcodes;         // false: undefined prefixed opcodes are skipped silently
// 0: never sleep. N > 0: a HALT with interrupts enabled sleeps until a request comes,
// and so does the loop at the Nth period's end since it last took one, when
// interrupts are enabled; so a game that waits by polling memory gets at least N-1
// whole periods a tick. Neither sleeps after a stop, nor with a call of the host to
// come, nor (the HALT) while periods raise ticks. The program sets it before the
// run with cpu_idle_after, and never during one.
extern int32_t tick_budget_periods;
void cpu_idle_after(int32_t periods);

// Instructions left in the current period: machine state, which a saved state holds
// and LD A,R reads. Exact in period_hook and patch_hook; only the core writes it.
extern int32_t instr_countdown;
// From period_hook: the state put back there goes on in its own period's place
// (board_snapshot.h), and a host that ran ahead puts its count back.
void cpu_set_countdown(int32_t left);
void cpu_set_instruction_count(uint64_t count);

// Power-on state: PC 0, SP 0xF000, everything else 0.
void cpu_reset(CpuRegisters& regs);
// The run loop's entry steps alone: live_regs loaded from regs, nothing counted, the
// period armed, no request and no call pending, the table of memory pages emptied.
void cpu_start(const CpuRegisters& regs);
// One instruction on live_regs plus the loop's tail; false once the run must end.
bool cpu_step();
// Runs a copy of regs until the board stops the run; returns PC. It is cpu_start
// followed by cpu_step in a loop.
uint16_t cpu_run(CpuRegisters regs);
// The run from where cpu_start and any steps since have left it, until the board
// stops it; returns PC. For a host that asks for its first call before the first
// instruction (cpu_call_host_at after cpu_start), as a replay's playback does.
uint16_t cpu_run_on();
