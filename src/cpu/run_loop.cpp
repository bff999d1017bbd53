// The run loop: fetch, dispatch, and the tail that counts the instruction against
// the period and takes up a pending interrupt. There is no cycle timing; every
// instruction counts one.
//
// The whole interpreter is one function, execute(), for three things that only a
// single function gives:
//   - PC, A, F and the countdown live in its locals (hot_regs.h), in host
//     registers, instead of making a round trip through live_regs per instruction;
//   - every handler, prefixed groups included, is a label of the function and ends
//     in a copy of the tail and of the next dispatch (a computed goto through the
//     group's table of labels), so there is no call or return per instruction and
//     the host predicts each dispatch from the handler it leaves;
//   - the memory accesses inline (memory_access.h), so the board's published pages
//     are read and written in place, with or without link-time optimisation.
// Only PC, A, F and the countdown are locals: with more, the compiler gives some
// of them to the stack. docs/design-notes.md has the figures behind each choice.
//
// The locals are written back to live_regs, the count and instr_countdown before
// every call of period_hook and patch_hook and taken up again after it, and at
// every return: the board sees the exact state there, and whatever state it leaves
// (and whatever call of its own it asks for) is the one the next instruction runs
// with. The countdown in the locals runs to the loop's next stop: the period's end
// or the host's call, whichever comes first (run_place.h).
#include <atomic>

#include "board/board_hooks.h"
#include "cpu/base_ops.h"
#include "cpu/bit_group.h"
#include "cpu/cpu.h"
#include "cpu/each_byte.h"
#include "cpu/extended_group.h"
#include "cpu/hot_regs.h"
#include "cpu/index_bit_group.h"
#include "cpu/index_group.h"
#include "cpu/rules.h"
#include "cpu/run_place.h"

namespace {

constexpr uint16_t nmi_vector = 0x0066;

// Period expiries since a request was last taken (a tick, the host's input, its
// call), against tick_budget_periods. Only a game with interrupts enabled can be
// waiting for the tick; with them disabled it is at work (an interrupt handler, a
// start-up) and runs on whatever the count.
int32_t periods_since_request = 0;

// The requests taken, the board asked for the vector and, if it is accepted, the
// interrupt entered. Runs only when something is pending: about 120 times a second,
// and when the host asks. The board sees the exact state in period_hook and may
// leave another one there.
[[gnu::noinline]] HotRegs take_interrupt(HotRegs h, uint8_t due) {
    period_requests = static_cast<uint8_t>(take_requests() | due);
    periods_since_request = 0;
    h.store();
    const uint16_t vector = period_hook();
    h = HotRegs::load();
    CpuRegisters& R = live_regs;
    const bool accepted = (vector != no_interrupt_vector && (R.IFF & IFF1)) || vector == nmi_vector;
    if (!accepted) return h;  // dropped, not held until EI

    uint8_t iff = static_cast<uint8_t>(R.IFF & ~(IFF1 | IFF2));
    if (R.IFF & IFF1) iff |= IFF2;
    if (iff & HALTED) {  // PC was left on the HALT
        h.pc = static_cast<uint16_t>(h.pc + 1);
        iff &= static_cast<uint8_t>(~HALTED);
    }
    R.IFF = iff;
    push_word(h, h.pc);

    if (vector == nmi_vector) {
        h.pc = nmi_vector;
    } else if (R.IFF & IM2) {  // table entry at I:vector, bit 0 cleared
        const auto entry = static_cast<uint16_t>((R.I << 8) | (vector & 0xFE));
        h.pc = mem_read_word(h, entry);
    } else if (R.IFF & IM1) {
        h.pc = 0x0038;
    } else {  // mode 0: the vector is the address to continue at
        h.pc = vector;
    }
    code_page = HotRegs::code_entry(h.pc);
    return h;
}

struct StopPassed {
    HotRegs h;
    bool call_due;  // the host's call is here
};

// The loop's stop reached, with the run going on: at the period's end the reload,
// a tick where periods raise them and the idling (never while the host has a call
// to come: it wants the instructions up to it run); at the host's call, the call
// marked due. Then the countdown to the next stop.
[[gnu::noinline]] StopPassed pass_stop(HotRegs h) {
    RunPlace& p = run_place;
    const uint64_t now = p.next_stop;
    if (now == p.period_end) {
        p.period_end = now + static_cast<uint64_t>(instr_period) + 1;
        if (period_raises_interrupt) interrupt_pending.fetch_or(pending_tick, std::memory_order_relaxed);
        if (tick_budget_periods > 0 && ++periods_since_request >= tick_budget_periods && (live_regs.IFF & IFF1) &&
            p.host_call == 0)
            wait_for_interrupt_pending();
    }
    const bool due = now == p.host_call;
    if (due) p.host_call = 0;
    p.next_stop = (p.host_call != 0 && p.host_call < p.period_end) ? p.host_call : p.period_end;
    p.stop_to_period = static_cast<int32_t>(p.period_end - p.next_stop);
    h.countdown = static_cast<int32_t>(p.next_stop - now - 1);
    return {h, due};
}

// ED FE: the board sees the exact state and may leave another one.
[[gnu::noinline]] HotRegs call_patch_hook(HotRegs h) {
    h.store();
    patch_hook(live_regs);
    return HotRegs::load();
}

// Runs from live_regs and instr_countdown: one instruction and its tail when
// single_step, else until a period expires with the run stopped. False when the
// run has ended.
template <bool single_step>
bool execute() {
    HotRegs h = HotRegs::load();
    unsigned opcode;

// Every handler ends here: the tail, then the next fetch and dispatch.
#define NEXT_INSTRUCTION()                                                               \
    do {                                                                                 \
        h.countdown = static_cast<int32_t>(static_cast<uint32_t>(h.countdown) - 1u);     \
        if (h.countdown == -1) [[unlikely]]                                              \
            goto stop_reached;                                                           \
        if (interrupt_pending.load(std::memory_order_relaxed)) [[unlikely]]              \
            goto interrupt;                                                              \
        if constexpr (single_step) goto next;                                            \
        opcode = fetch_opcode(h);                                                          \
        goto* base_labels[opcode];                                                       \
    } while (0)

// The tables. A prefix's entry in the base table leads to its group's dispatch;
// under DD and FD the bytes that keep their base meaning go straight to the base
// handler; the undefined bytes of a group share one label.
#define BASE_LABEL(N) &&base_##N,
#define CB_LABEL(N) &&cb_##N,
#define ED_LABEL(N) (ed_defined(N) ? &&ed_##N : &&ed_bad),
#define INDEX_LABEL(N, X) ((names_hl(N) || N == 0xCB || N == 0xDD || N == 0xED || N == 0xFD) ? &&X##_##N : &&base_##N),
#define DD_LABEL(N) INDEX_LABEL(N, dd)
#define FD_LABEL(N) INDEX_LABEL(N, fd)
// The five tables are one array, so that every dispatch indexes the one base
// address the loop keeps in a register.
    static void* const labels[5 * 256] = {EACH_BYTE(BASE_LABEL) EACH_BYTE(CB_LABEL) EACH_BYTE(ED_LABEL)
                                              EACH_BYTE(DD_LABEL) EACH_BYTE(FD_LABEL)};
    void* const* const base_labels = labels;
    void* const* const cb_labels = labels + 256;
    void* const* const ed_labels = labels + 2 * 256;
    void* const* const dd_labels = labels + 3 * 256;
    void* const* const fd_labels = labels + 4 * 256;

    opcode = fetch_opcode(h);
    goto* base_labels[opcode];

// The handlers. Labels that no table names (the undefined ED bytes, the DD and FD
// bytes that keep their base meaning) have empty bodies that the compiler drops.
#define BASE_HANDLER(N)                                                                  \
    base_##N:                                                                            \
    if constexpr (N == 0xCB) {                                                           \
        opcode = fetch_opcode(h);                                                          \
        goto* cb_labels[opcode];                                                         \
    } else if constexpr (N == 0xED) {                                                    \
        opcode = fetch_opcode(h);                                                          \
        goto* ed_labels[opcode];                                                         \
    } else if constexpr (N == 0xDD) {                                                    \
        opcode = fetch_opcode(h);                                                          \
        goto* dd_labels[opcode];                                                         \
    } else if constexpr (N == 0xFD) {                                                    \
        opcode = fetch_opcode(h);                                                          \
        goto* fd_labels[opcode];                                                         \
    } else {                                                                             \
        base_exec<Index::HL, N>(h);                                                      \
        NEXT_INSTRUCTION();                                                              \
    }
    EACH_BYTE(BASE_HANDLER)

#define CB_HANDLER(N)                                                                    \
    cb_##N:                                                                              \
    cb_exec<N>(h);                                                                       \
    NEXT_INSTRUCTION();
    EACH_BYTE(CB_HANDLER)

#define ED_HANDLER(N)                                                                    \
    ed_##N:                                                                              \
    if constexpr (N == 0xFE) {                                                           \
        h = call_patch_hook(h);                                                          \
        NEXT_INSTRUCTION();                                                              \
    } else if constexpr (ed_defined(N)) {                                                \
        ed_exec<N>(h);                                                                   \
        NEXT_INSTRUCTION();                                                              \
    }
    EACH_BYTE(ED_HANDLER)
ed_bad:
    h = ed_undefined(h);
    NEXT_INSTRUCTION();

#define INDEX_HANDLER(N, X, REG)                                                         \
    X##_##N:                                                                             \
    if constexpr (N == 0xCB) {                                                           \
        index_bit_group<Index::REG>(h);                                                  \
        NEXT_INSTRUCTION();                                                              \
    } else if constexpr (N == 0xDD || N == 0xFD) {                                       \
        hand_back_prefix(h);                                                             \
        NEXT_INSTRUCTION();                                                              \
    } else if constexpr (N == 0xED) {                                                    \
        h = index_undefined<Index::REG>(h);                                              \
        NEXT_INSTRUCTION();                                                              \
    } else if constexpr (names_hl(N)) {                                                  \
        base_exec<Index::REG, N>(h);                                                     \
        NEXT_INSTRUCTION();                                                              \
    }
#define DD_HANDLER(N) INDEX_HANDLER(N, dd, IX)
#define FD_HANDLER(N) INDEX_HANDLER(N, fd, IY)
    EACH_BYTE(DD_HANDLER)
    EACH_BYTE(FD_HANDLER)

stop_reached:
    if (run_place.next_stop == run_place.period_end && !cpu_running) {
        h.store();
        return false;
    }
    {
        const StopPassed passed = pass_stop(h);
        h = passed.h;
        if (passed.call_due) {
            h = take_interrupt(h, pending_call);
            goto next;
        }
    }
    if (!interrupt_pending.load(std::memory_order_relaxed)) goto next;
interrupt:
    h = take_interrupt(h, 0);
next:
    if constexpr (!single_step) {
        opcode = fetch_opcode(h);
        goto* base_labels[opcode];
    }
    h.store();
    return true;

#undef NEXT_INSTRUCTION
#undef BASE_LABEL
#undef CB_LABEL
#undef ED_LABEL
#undef INDEX_LABEL
#undef DD_LABEL
#undef FD_LABEL
#undef BASE_HANDLER
#undef CB_HANDLER
#undef ED_HANDLER
#undef INDEX_HANDLER
#undef DD_HANDLER
#undef FD_HANDLER
}

}  // namespace

uint64_t cpu_instruction_count() { return run_place.counted; }

void cpu_call_host_at(uint64_t count) { run_place.host_call = count; }

uint64_t cpu_host_call() { return run_place.host_call; }

void cpu_set_countdown(int32_t left) { instr_countdown = left; }

void cpu_idle_after(int32_t periods) { tick_budget_periods = periods; }

void cpu_set_instruction_count(uint64_t count) { run_place.counted = count; }

// While a call of the host is to come, or periods raise interrupts, what the HALT
// waits for comes at a count, not from the host: the HALT runs on to it.
HotRegs idle_until_tick(HotRegs h) {
    if (tick_budget_periods > 0 && cpu_running && !period_raises_interrupt && run_place.host_call == 0)
        wait_for_interrupt_pending();
    return h;
}

void cpu_start(const CpuRegisters& regs) {
    live_regs = regs;
    cpu_running = true;
    instr_countdown = instr_period;
    run_place = {};  // nothing counted, no call; the stops follow from the countdown
    periods_since_request = 0;
    period_requests = 0;
    interrupt_pending.store(0, std::memory_order_relaxed);
    memory_pages = {};  // the board publishes its pages again as they are used
}

bool cpu_step() { return execute<true>(); }

uint16_t cpu_run(CpuRegisters regs) {
    cpu_start(regs);
    return cpu_run_on();
}

uint16_t cpu_run_on() {
    while (execute<false>()) {
    }
    return live_regs.PC.word();
}
