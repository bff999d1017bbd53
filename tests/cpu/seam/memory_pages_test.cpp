// Published pages against the hooks alone: the same program, from the same state,
// run once with every access through the hooks and once with the machine's pages
// published as it uses them, must end in the same registers, countdown and memory,
// and make the same calls of the hooks that no page can stand for (ports, the
// period and patch hooks, every access to a page of hooks, every write to a drawn
// page), in the same order. Random programs meet every instruction; the block
// cases aim at the copies and searches that run a page at a time. The run loop
// keeps the page of the code it runs between instructions, which stepping takes
// up afresh at every step: so random programs also run whole (cpu_run) against
// stepping through the hooks alone, with hooks that move the machine's buffers
// under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "seam_machine.h"

namespace {

struct Outcome {
    CpuRegisters regs;
    int32_t countdown;
    std::array<uint8_t, 0x10000> mem;
    std::vector<SeamCall> calls;  // those no published page can stand for
};

bool stands_for(const SeamCall& c) {
    const Page kind = page_of(c.addr);
    if (c.kind == SeamCall::read) return kind != Page::hooks;
    if (c.kind == SeamCall::write) return kind == Page::plain || kind == Page::rom;
    return false;
}

struct RunSetup {
    std::array<uint8_t, 0x10000> mem;
    std::array<Page, memory_page_count> pages;
    std::array<uint8_t, 0x100> ports;
    CpuRegisters regs;
    int32_t period;
    std::vector<int> interrupts_at;  // steps after which an interrupt is raised
    int steps;
};

// The calls no page could stand for, of those logged before the page kinds last
// changed (each judged by the kinds of its time).
std::vector<SeamCall> kept_calls;

void keep_calls() {
    for (const SeamCall& c : seam.log)
        if (!stands_for(c)) kept_calls.push_back(c);
    seam.log.clear();
}

Outcome outcome() {
    keep_calls();
    return {live_regs, instr_countdown, seam.mem, kept_calls};
}

void set_up_machine(const RunSetup& s, bool publish) {
    reset_seam();
    kept_calls.clear();
    seam.mem = s.mem;
    seam.pages = s.pages;
    seam.port_value = s.ports;
    seam.publish = publish;
    instr_period = s.period;
}

const uint16_t vector_turns[] = {0x0008, 0x0066, 0x0010};

// `steps` steps, an interrupt pending after the chosen ones (period_hook hands out
// 0x08, 0x66 and 0x10 by turns).
Outcome run(const RunSetup& s, bool publish) {
    set_up_machine(s, publish);
    int vectors = 0;
    seam.on_period = [&] { return vector_turns[vectors++ % 3]; };
    cpu_start(s.regs);
    size_t next = 0;
    for (int i = 0; i < s.steps; ++i) {
        if (next < s.interrupts_at.size() && s.interrupts_at[next] == i) {
            interrupt_pending.store(1);
            ++next;
        }
        if (!cpu_step()) break;
    }
    return outcome();
}

std::string show(const SeamCall& c) {
    static const char* const names[] = {"read", "write", "in", "out", "period", "patch"};
    return std::string(names[c.kind]) + " " + std::to_string(c.addr) + " " + std::to_string(c.value);
}

void expect_same(const Outcome& pages, const Outcome& hooks) {
    EXPECT_EQ(pages.regs, hooks.regs);
    EXPECT_EQ(pages.countdown, hooks.countdown);
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (pages.mem[a] != hooks.mem[a]) {
            ADD_FAILURE() << "memory differs first at " << a;
            break;
        }
    ASSERT_EQ(pages.calls.size(), hooks.calls.size());
    for (size_t i = 0; i < hooks.calls.size(); ++i)
        ASSERT_EQ(show(pages.calls[i]), show(hooks.calls[i])) << "call " << i;
}

void expect_same(const RunSetup& s) { expect_same(run(s, true), run(s, false)); }

// A board that moves its buffers: the table emptied, and every page of another
// kind from now on (hooks, plain, drawn, rom in turn), so that a page read in
// place after this, from an entry the core should have let go of, shows as calls
// missing.
void move_buffers() {
    keep_calls();
    for (Page& p : seam.pages) p = static_cast<Page>((static_cast<unsigned>(p) + 1) % 4);
    memory_pages = {};
}

// Until the run ends, with the same hooks either way: every period end raises an
// interrupt, the fourth period_hook stops the run (at the end of its period), every
// second OUT raises an interrupt, and every third OUT and every second
// period_hook move the buffers. Whole, the run loop goes from instruction to
// instruction on its own; stepped, each step starts from live_regs.
Outcome run_to_end(const RunSetup& s, bool publish, bool whole) {
    set_up_machine(s, publish);
    period_raises_interrupt = true;
    int vectors = 0, outs = 0;
    seam.on_period = [&] {
        if (++vectors == 4) cpu_running = false;
        if (vectors % 2 == 0) move_buffers();
        return vector_turns[vectors % 3];
    };
    seam.on_out = [&](uint8_t, uint8_t) {
        ++outs;
        if (outs % 2 == 0) interrupt_pending.store(1);
        if (outs % 3 == 0) move_buffers();
    };
    if (whole) {
        cpu_run(s.regs);
    } else {
        cpu_start(s.regs);
        while (cpu_step()) {
        }
    }
    return outcome();
}

RunSetup random_setup(std::mt19937& rng, int steps) {
    RunSetup s{};
    for (uint8_t& b : s.mem) b = static_cast<uint8_t>(rng());
    for (Page& p : s.pages) p = static_cast<Page>(rng() % 4);
    for (uint8_t& b : s.ports) b = static_cast<uint8_t>(rng());
    cpu_reset(s.regs);
    for (RegPair* p : {&s.regs.AF, &s.regs.BC, &s.regs.DE, &s.regs.HL, &s.regs.IX, &s.regs.IY, &s.regs.PC,
                       &s.regs.SP, &s.regs.AF_alt, &s.regs.BC_alt, &s.regs.DE_alt, &s.regs.HL_alt})
        p->set(static_cast<uint16_t>(rng()));
    s.regs.IFF = static_cast<uint8_t>(rng() & (IFF1 | IM1 | IM2 | IFF2));
    s.regs.I = static_cast<uint8_t>(rng());
    s.period = static_cast<int32_t>(rng() % 3 == 0 ? rng() % 50 : 10000);
    for (int i = 0; i < steps; ++i)
        if (rng() % 200 == 0) s.interrupts_at.push_back(i);
    s.steps = steps;
    return s;
}

TEST(MemoryPages, RandomProgramsRunAsThroughTheHooks) {
    std::mt19937 rng(2024);
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        expect_same(random_setup(rng, 3000));
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(MemoryPages, WholeRunsRunAsSteppedThroughTheHooks) {
    std::mt19937 rng(1234);
    for (int run = 0; run < 60; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const RunSetup s = random_setup(rng, 0);
        expect_same(run_to_end(s, true, true), run_to_end(s, false, false));
        if (::testing::Test::HasFailure()) return;
    }
}

// One block instruction at 0x0000 (a page of hooks, so that the fetches show) on
// buffers placed across page boundaries, the top of memory and each other.
struct BlockCase {
    const char* what;
    uint8_t op;  // second byte after ED
    uint16_t hl, de, bc;
    Page from, to;  // the kinds of all pages but the first
};

TEST(MemoryPages, BlockCopiesAndSearchesRunAsThroughTheHooks) {
    const BlockCase cases[] = {
        {"LDIR within a page", 0xB0, 0x2010, 0x2110, 0x0080, Page::plain, Page::plain},
        {"LDIR across pages", 0xB0, 0x23F0, 0x27F8, 0x0900, Page::plain, Page::plain},
        {"LDIR filling upwards (DE = HL + 1)", 0xB0, 0x2000, 0x2001, 0x0C00, Page::plain, Page::plain},
        {"LDIR repeating 3 bytes", 0xB0, 0x2000, 0x2003, 0x0800, Page::plain, Page::plain},
        {"LDIR onto the bytes just read (DE = HL - 1)", 0xB0, 0x2001, 0x2000, 0x0800, Page::plain, Page::plain},
        {"LDIR into drawn pages", 0xB0, 0x2000, 0x2400, 0x0500, Page::plain, Page::drawn},
        {"LDIR from ROM to ROM", 0xB0, 0x8000, 0x8100, 0x0500, Page::rom, Page::rom},
        {"LDIR over the top of memory", 0xB0, 0xFF00, 0x7F00, 0x0300, Page::plain, Page::plain},
        {"LDIR of 65536 bytes (BC = 0)", 0xB0, 0x4000, 0x4000, 0x0000, Page::plain, Page::plain},
        {"LDDR across pages", 0xB8, 0x2810, 0x2C08, 0x0900, Page::plain, Page::plain},
        {"LDDR filling downwards (DE = HL - 1)", 0xB8, 0x2FFF, 0x2FFE, 0x0C00, Page::plain, Page::plain},
        {"LDDR onto the bytes just read (DE = HL + 1)", 0xB8, 0x2800, 0x2801, 0x0800, Page::plain, Page::plain},
        {"LDDR under the bottom of memory", 0xB8, 0x0100, 0x9100, 0x0300, Page::plain, Page::plain},
        {"CPIR across pages", 0xB1, 0x23F0, 0x0000, 0x0900, Page::plain, Page::plain},
        {"CPIR through a page of hooks", 0xB1, 0x3000, 0x0000, 0x2000, Page::hooks, Page::plain},
        {"CPIR over the top of memory", 0xB1, 0xFE00, 0x0000, 0x0000, Page::rom, Page::plain},
        {"CPDR across pages", 0xB9, 0x2C10, 0x0000, 0x0900, Page::plain, Page::plain},
        {"CPDR under the bottom of memory", 0xB9, 0x0200, 0x0000, 0x0800, Page::plain, Page::plain},
    };
    std::mt19937 rng(7);
    for (const BlockCase& c : cases) {
        for (const bool found : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (found ? ", A found" : ", A not found"));
            RunSetup s{};
            // A pattern of period 7 with A's value only where the search may find it.
            for (uint32_t a = 0; a < 0x10000; ++a) s.mem[a] = static_cast<uint8_t>(1 + a % 7);
            for (uint32_t a = 0; a < 0x10000; ++a)
                if (rng() % 3000 == 0) s.mem[a] = 0x99;
            s.pages.fill(c.from);
            for (uint32_t page = 0; page < memory_page_count; ++page) {
                const uint32_t start = page << memory_page_bits;
                const bool in_dest = c.op == 0xB0 || c.op == 0xB8
                                         ? static_cast<uint16_t>(start - c.de) < (c.bc ? c.bc : 0x10000) ||
                                               static_cast<uint16_t>(c.de - start) < (c.bc ? c.bc : 0x10000)
                                         : false;
                if (in_dest && page % 2 == 1) s.pages[page] = c.to;
            }
            s.pages[0] = Page::hooks;
            s.mem[0] = 0xED;
            s.mem[1] = c.op;
            s.mem[2] = 0x76;  // HALT with interrupts off: nothing
            cpu_reset(s.regs);
            s.regs.AF.set(found ? 0x9900 : 0xAA00);
            s.regs.HL.set(c.hl);
            s.regs.DE.set(c.de);
            s.regs.BC.set(c.bc);
            s.period = 10000;
            s.steps = 2;
            expect_same(s);
        }
    }
}

}  // namespace
