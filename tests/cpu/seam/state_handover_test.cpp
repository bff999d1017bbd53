// The state the board sees in period_hook and patch_hook, and the state it leaves
// there: whatever the run loop keeps in its locals is written back before the
// hook and taken up again after it. A save state (or a rewind) takes the whole CPU
// state there and may put another one back, which the next instruction must run
// with, countdown included, in cpu_run as in cpu_step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "seam_machine.h"

namespace {

std::string show(const CpuRegisters& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X PC=%04X SP=%04X IFF=%02X I=%02X",
                  r.AF.word(), r.BC.word(), r.DE.word(), r.HL.word(), r.IX.word(), r.IY.word(), r.PC.word(),
                  r.SP.word(), r.IFF, r.I);
    return buf;
}

void load(uint16_t addr, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) seam.mem[addr++] = b;
}

enum class Hook { period, patch };

struct HandoverCase {
    const char* what;
    Hook hook;
    bool stepped;  // cpu_step throughout, else one cpu_run
};

// Eight instructions that set every register the run loop may keep in a local,
// then the one that calls the hook: OUT, whose port hook raises an interrupt, or
// ED FE.
std::vector<uint8_t> first_program(Hook hook) {
    std::vector<uint8_t> code = {
        0x3E, 0x12,        // LD A,12h
        0x01, 0x56, 0x34,  // LD BC,3456h
        0x11, 0x9A, 0x78,  // LD DE,789Ah
        0x21, 0xDE, 0xBC,  // LD HL,0BCDEh
        0x31, 0x00, 0x90,  // LD SP,9000h
        0x37,              // SCF          F = 01h
        0x3C,              // INC A        A = 13h, F = 01h
    };
    if (hook == Hook::period) code.insert(code.end(), {0xD3, 0x07});  // OUT (07h),A
    else code.insert(code.end(), {0xED, 0xFE});                       // ED FE
    code.insert(code.end(), {0x76});  // HALT: never reached, the state is replaced
    return code;
}

constexpr int first_program_instructions = 8;

// A power-on record with the main registers set.
CpuRegisters record(uint16_t af, uint16_t bc, uint16_t de, uint16_t hl, uint16_t sp, uint16_t pc) {
    CpuRegisters r;
    cpu_reset(r);
    for (auto [pair, value] : {std::pair{&r.AF, af}, {&r.BC, bc}, {&r.DE, de}, {&r.HL, hl}, {&r.SP, sp}, {&r.PC, pc}})
        pair->set(value);
    return r;
}

// The state the hook puts back: another program, its own registers, and a
// countdown of 3 for the next instruction with the run stopped, so that exactly 4
// more instructions run. (patch_hook runs inside ED FE, whose tail still counts:
// it leaves 4.)
CpuRegisters replacement() {
    CpuRegisters r = record(0x5501, 0x0102, 0x0304, 0x1234, 0x7000, 0x4000);
    r.IX.set(0x2222);
    r.IY.set(0x3333);
    r.IFF = IFF1;
    r.I = 0x44;
    return r;
}

const std::vector<uint8_t> second_program = {
    0xED, 0x5F,        // LD A,R       A = -(3) = FDh, F = 85h (C kept, P/V = IFF1)
    0x80,              // ADD A,B      A = FEh, F = 80h
    0x22, 0x00, 0x80,  // LD (8000h),HL
    0x09,              // ADD HL,BC    HL = 1336h, F = 80h
};

TEST(StateHandover, HookSeesTheExactStateAndTheNextInstructionRunsWithItsReplacement) {
    const HandoverCase cases[] = {
        {"period_hook in cpu_run", Hook::period, false},
        {"period_hook in cpu_step", Hook::period, true},
        {"patch_hook in cpu_run", Hook::patch, false},
        {"patch_hook in cpu_step", Hook::patch, true},
    };
    for (const HandoverCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset_seam();
        seam.pages.fill(Page::plain);  // every access of the programs in place
        load(0x0000, first_program(c.hook));
        load(0x4000, second_program);

        CpuRegisters seen{};
        int32_t countdown_seen = 0;
        int hook_calls = 0;
        auto hand_over = [&](CpuRegisters& regs) {
            ++hook_calls;
            seen = regs;
            countdown_seen = instr_countdown;
            regs = replacement();
            instr_countdown = c.hook == Hook::patch ? 4 : 3;
            cpu_running = false;
        };
        if (c.hook == Hook::period) {
            seam.on_out = [](uint8_t, uint8_t) { interrupt_pending.store(1); };
            seam.on_period = [&] {
                hand_over(live_regs);
                return uint16_t{0xFFFF};
            };
        } else {
            seam.on_patch = hand_over;
        }

        CpuRegisters start;
        cpu_reset(start);
        if (c.stepped) {
            cpu_start(start);
            for (int i = 0; i < first_program_instructions; ++i) ASSERT_TRUE(cpu_step()) << i;
            ASSERT_EQ(hook_calls, 1);
            EXPECT_EQ(show(live_regs), show(replacement())) << "the step ended with the state put back";
            EXPECT_EQ(instr_countdown, 3);
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(cpu_step()) << i;
            EXPECT_FALSE(cpu_step()) << "the fourth instruction ends the period of 3";
        } else {
            EXPECT_EQ(cpu_run(start), 0x4007);
        }
        ASSERT_EQ(hook_calls, 1);

        const CpuRegisters want_seen = record(0x1301, 0x3456, 0x789A, 0xBCDE, 0x9000, 0x0012);
        EXPECT_EQ(show(seen), show(want_seen));
        EXPECT_EQ(seen, want_seen);
        // The hook's instruction is counted before period_hook, after patch_hook.
        const int counted = c.hook == Hook::period ? first_program_instructions : first_program_instructions - 1;
        EXPECT_EQ(countdown_seen, instr_period - counted);

        CpuRegisters want_end = replacement();
        want_end.AF.set(0xFE80);
        want_end.HL.set(0x1336);
        want_end.PC.set(0x4007);
        EXPECT_EQ(show(live_regs), show(want_end));
        EXPECT_EQ(live_regs, want_end);
        EXPECT_EQ(instr_countdown, -1);
        EXPECT_EQ(seam.mem[0x8000], 0x34);
        EXPECT_EQ(seam.mem[0x8001], 0x12);
    }
}

}  // namespace
