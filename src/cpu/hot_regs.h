// The registers the run loop keeps in locals: PC, A, F and the period countdown,
// which nearly every instruction reads or writes. Held in a local record whose
// address the run loop's one function never gives away (a call takes a copy and
// hands it back, 16 bytes in two host registers), the compiler keeps them in host
// registers rather than sending them through memory at every instruction, where
// PC's store-to-load latency would sit on the path to every fetch. The other
// registers stay in live_regs, where the instructions find them.
//
// store() writes them back into live_regs and instr_countdown, load() takes them
// up again; the run loop does both around every hook that may look at the whole
// state (period_hook, patch_hook) and at the return of cpu_step and cpu_run.
#pragma once

#include <cstdint>

#include "board/board_hooks.h"
#include "cpu/cpu.h"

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
    int32_t countdown;

    // The entry of the page of PC - 1: what code is after PC was set from outside.
    CPU_INLINE static uintptr_t code_entry(uint64_t pc) { return memory_pages.read.biased((pc - 1) & 0xFFFF); }

    CPU_INLINE static HotRegs load() {
        const uint16_t pc = live_regs.PC.word();
        code_page = code_entry(pc);
        return {pc, live_regs.AF.hi, live_regs.AF.lo, instr_countdown};
    }
    CPU_INLINE void store() const {
        live_regs.PC.set(static_cast<uint16_t>(pc));
        live_regs.AF.hi = a;
        live_regs.AF.lo = f;
        instr_countdown = countdown;
    }
};
