// The registers the run loop keeps in locals: PC, A, F and the countdown to the
// loop's next stop (run_place.h), which nearly every instruction touches. In a
// record whose address the loop never gives away (a call takes a copy and hands it
// back, in two host registers), they stay in host registers instead of going
// through memory at every instruction. store() writes them back into live_regs,
// the count and instr_countdown, and load() takes them up again with whatever a
// hook changed; the loop does both around period_hook and patch_hook and at every
// return, and note_count() stores the count alone before the other hooks.
#pragma once

#include <cstdint>

#include "board/board_hooks.h"
#include "cpu/cpu.h"
#include "cpu/run_place.h"

// Every handler and rule that works on the locals is forced inline into the run
// loop: one left as a call would take their address and so send them back to
// memory for the whole loop.
#define CPU_INLINE [[gnu::always_inline]] inline

// Read entry (memory_pages) of the page of the byte last fetched, 0 if not published:
// a fetch within that page looks nothing up. Looked up again after every hook,
// which may publish a page or empty the table.
inline uintptr_t code_page;

struct HotRegs {
    uint64_t pc;     // 0 to 0x10000, which stands for 0 just after a fetch at 0xFFFF
    uint8_t a;
    uint8_t f;
    int32_t countdown;  // to the loop's next stop: -1 when it is reached

    // The entry of the page of PC - 1: what code is after PC was set from outside.
    CPU_INLINE static uintptr_t code_entry(uint64_t pc) { return memory_pages.read.biased((pc - 1) & 0xFFFF); }

    CPU_INLINE static HotRegs load() {
        const uint16_t pc = live_regs.PC.word();
        code_page = code_entry(pc);
        RunPlace& p = run_place;
        p.period_end = p.counted + static_cast<uint64_t>(int64_t{instr_countdown} + 1);
        if (p.host_call != 0 && p.host_call <= p.counted) p.host_call = p.counted + 1;  // at the next tail
        p.next_stop = (p.host_call != 0 && p.host_call < p.period_end) ? p.host_call : p.period_end;
        p.stop_to_period = static_cast<int32_t>(p.period_end - p.next_stop);
        return {pc, live_regs.AF.hi, live_regs.AF.lo, static_cast<int32_t>(p.next_stop - p.counted - 1)};
    }
    CPU_INLINE void store() const {
        live_regs.PC.set(static_cast<uint16_t>(pc));
        live_regs.AF.hi = a;
        live_regs.AF.lo = f;
        note_count();
        instr_countdown = countdown + run_place.stop_to_period;
    }
    // The count as of this instruction's start, for a hook that may ask for it.
    CPU_INLINE void note_count() const {
        run_place.counted = run_place.next_stop - static_cast<uint64_t>(int64_t{countdown} + 1);
    }
    // The instructions left in the period (LD A,R reads its low byte).
    CPU_INLINE int32_t period_countdown() const { return countdown + run_place.stop_to_period; }
};
