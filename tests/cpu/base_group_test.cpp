// The unprefixed instructions: decoding of all 256 opcodes, the conditions,
// and the exact order of the hook calls of the memory, stack and port forms.
//
// Every test starts from one register state whose bytes are all different, and
// chosen so that each accumulator rule gives a different result for each of
// its eight sources: a wrong register or rule in a handler shows up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "test_hooks.h"

namespace {

constexpr uint16_t kStart = 0x0100;  // where each instruction under test sits
constexpr uint16_t kHL = 0xB24C;     // HL of the standard state
constexpr uint8_t kAtHL = 0x2B;      // the byte at HL

// Resets the machine and fills the registers, so a test calls this first and then places its code,
// stack bytes and changes to the flags. F starts at 0 and SP at 0x8000, so a push lands at 0x7FFF
// and 0x7FFE and a pop reads 0x8000 and 0x8001.
CpuRegisters standard_state() {
    CpuRegisters r;
    reset_machine(r);
    r.AF.hi = 0x35;
    r.AF.lo = 0x00;
    r.BC.set(0xAFD3);
    r.DE.set(0x41CA);
    r.HL.set(kHL);
    r.IX.set(0x1357);
    r.IY.set(0x2468);
    r.PC.set(kStart);
    r.SP.set(0x8000);
    r.AF_alt.set(0xA0F0);
    r.BC_alt.set(0xB0B1);
    r.DE_alt.set(0xD0D1);
    r.HL_alt.set(0xE0E1);
    machine.mem[kHL] = kAtHL;
    return r;
}

// rr(p): BC DE HL SP.
RegPair& pair16(CpuRegisters& r, int p) {
    switch (p) {
        case 0: return r.BC;
        case 1: return r.DE;
        case 2: return r.HL;
        default: return r.SP;
    }
}
// Indexed by the three-bit register field of an opcode, where 6 stands for the byte at HL and not
// for a register. That is why the tests treat 6 apart before they call reg8.
const char* const reg_names[] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};

void load_code(std::initializer_list<uint8_t> code) { load(kStart, code); }

// Builds each opcode as 0x40 | y << 3 | z with y the destination and z the source, so LD B,C is
// 0x41. The expected registers and hook calls are worked out before the step and compared with the
// result as text.
TEST(BaseLoads, EveryRegisterToRegisterPair) {
    for (int y = 0; y < 8; ++y)
        for (int z = 0; z < 8; ++z) {
            // With both fields 6 the pattern gives 0x76, which is not a load.
            if (y == 6 && z == 6) continue;  // HALT
            SCOPED_TRACE(testing::Message() << "LD " << reg_names[y] << "," << reg_names[z]);
            CpuRegisters r = standard_state();
            const auto op = static_cast<uint8_t>(0x40 | y << 3 | z);
            machine.mem[kStart] = op;
            CpuRegisters want = r;
            want.PC.set(kStart + 1);
            // Taken from the state before the step, which matters when the address register is
            // itself involved: LD (HL),H must write 0xB2 to 0xB24C, and LD H,(HL) must read from
            // the old HL.
            const uint8_t value = z == 6 ? kAtHL : reg8(r, z);
            std::vector<HookCall> log = {rd(kStart, op)};
            if (z == 6) log.push_back(rd(kHL, kAtHL));
            if (y == 6)
                log.push_back(wr(kHL, value));
            else
                reg8(want, y) = value;
            run_steps(r, 1);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            EXPECT_EQ(text(machine.log), text(log));
        }
}

// Each register form 0x80-0xBF must do what the immediate form of the same rule
// does with that register's value (the immediate forms have their own worked
// values in the rules' tests).
TEST(BaseAccumulatorOps, EveryRuleWithEverySourceMatchesItsImmediateForm) {
    for (int y = 0; y < 8; ++y)
        for (int z = 0; z < 8; ++z)
            for (uint8_t f_in : {uint8_t{0x00}, uint8_t{0xFF}}) {
                SCOPED_TRACE(testing::Message() << "op 0x" << std::hex << (0x80 | y << 3 | z)
                                                << " F=0x" << int(f_in));
                CpuRegisters r = standard_state();
                r.AF.lo = f_in;
                const uint8_t value = z == 6 ? kAtHL : reg8(r, z);
                load_code({static_cast<uint8_t>(0xC6 | y << 3), value});
                run_steps(r, 1);
                // Only AF is carried over, because PC and the hook calls differ: the immediate
                // form is one byte longer and reads its operand at kStart + 1.
                const RegPair immediate_af = live_regs.AF;

                // The first run may have changed A and F, so the second needs a fresh state to
                // have the same input.
                r = standard_state();
                r.AF.lo = f_in;
                const auto op = static_cast<uint8_t>(0x80 | y << 3 | z);
                machine.mem[kStart] = op;
                CpuRegisters want = r;
                want.AF = immediate_af;
                want.PC.set(kStart + 1);
                std::vector<HookCall> log = {rd(kStart, op)};
                if (z == 6) log.push_back(rd(kHL, kAtHL));
                run_steps(r, 1);
                EXPECT_EQ(to_string(live_regs), to_string(want));
                EXPECT_EQ(text(machine.log), text(log));
            }
}

// The destination field y sits in bits 3 to 5, so DEC D (y = 2) is 0x05 | 0x10 = 0x15. The
// register starts at x and must end at x_out, with F ending at f_out.
TEST(BaseByteOps, IncDecAndLoadImmediateOnEveryRegister) {
    struct Form {
        const char* name;
        uint8_t base;  // opcode for y = 0
        uint8_t x, x_out, f_out;  // with F = 0x29 before: carry kept, 0x28 dropped
    };
    // INC takes 0x7F to 0x80, which sets sign 0x80, half carry 0x10 and overflow 0x04; with the
    // old carry 0x01 that makes 0x95. DEC takes 0x80 to 0x7F and sets half carry, overflow and
    // subtract 0x02, so 0x17 with the carry. The load leaves all of 0x29 alone.
    const Form forms[] = {
        {"INC", 0x04, 0x7F, 0x80, 0x95},
        {"DEC", 0x05, 0x80, 0x7F, 0x17},
        {"LD n", 0x06, 0x00, 0x5A, 0x29},
    };
    for (const Form& form : forms)
        for (int y = 0; y < 8; ++y) {
            SCOPED_TRACE(testing::Message() << form.name << " " << reg_names[y]);
            CpuRegisters r = standard_state();
            r.AF.lo = 0x29;
            const auto op = static_cast<uint8_t>(form.base | y << 3);
            // The byte 0x5A follows INC and DEC too, although they have no operand; the log then
            // shows if one of them reads it.
            load_code({op, 0x5A});
            const bool load_n = form.base == 0x06;
            std::vector<HookCall> log = {rd(kStart, op)};
            if (load_n) log.push_back(rd(kStart + 1, 0x5A));
            CpuRegisters want;
            if (y == 6) {
                machine.mem[kHL] = form.x;
                // Copied after the operand is in place, here and in the other branch, so that want
                // holds the input state and differs from it only in what is set afterwards.
                want = r;
                // INC and DEC read the byte at HL before they write it back, while the load only
                // writes, after fetching its operand.
                if (!load_n) log.push_back(rd(kHL, form.x));
                log.push_back(wr(kHL, form.x_out));
            } else {
                reg8(r, y) = form.x;
                want = r;
                reg8(want, y) = form.x_out;
            }
            want.AF.lo = form.f_out;
            want.PC.set(kStart + (load_n ? 2 : 1));
            run_steps(r, 1);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            EXPECT_EQ(text(machine.log), text(log));
            if (y == 6) {
                EXPECT_EQ(machine.mem[kHL], form.x_out);
            }
        }
}

// Bits 4 and 5 of the opcode choose the pair, so INC DE is 0x03 | 0x10 = 0x13. Besides the full
// wrap, the steps between 0x12FF and 0x1300 check that a carry or borrow crosses from the low byte
// to the high one.
TEST(BasePairOps, LoadIncrementDecrementEveryPair) {
    const char* const names[] = {"BC", "DE", "HL", "SP"};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(names[p]);
        struct Form {
            uint8_t op;
            uint16_t before, after;
            int length;
        };
        const Form forms[] = {
            {static_cast<uint8_t>(0x01 | p << 4), 0x0000, 0x1234, 3},  // LD rr,0x1234
            {static_cast<uint8_t>(0x03 | p << 4), 0xFFFF, 0x0000, 1},  // INC rr wraps
            {static_cast<uint8_t>(0x0B | p << 4), 0x0000, 0xFFFF, 1},  // DEC rr wraps
            {static_cast<uint8_t>(0x03 | p << 4), 0x12FF, 0x1300, 1},
            {static_cast<uint8_t>(0x0B | p << 4), 0x1300, 0x12FF, 1},
        };
        for (const Form& f : forms) {
            SCOPED_TRACE(testing::Message() << "op 0x" << std::hex << int(f.op));
            CpuRegisters r = standard_state();
            // 0xD7 has every flag bit set but 0x20 and 0x08, so a flag wrongly cleared, or one of
            // those two wrongly set, shows in the comparison.
            r.AF.lo = 0xD7;
            pair16(r, p).set(f.before);
            // The operand is stored low byte first, so 0x34 0x12 loads 0x1234. The one-byte forms
            // get the same bytes after them and must leave them unread.
            load_code({f.op, 0x34, 0x12});
            CpuRegisters want = r;
            pair16(want, p).set(f.after);
            want.PC.set(static_cast<uint16_t>(kStart + f.length));
            std::vector<HookCall> log;
            // The expected reads are as many as the instruction is long: three for the load at
            // 0x0100 to 0x0102, one for the others.
            for (int i = 0; i < f.length; ++i)
                log.push_back(rd(static_cast<uint16_t>(kStart + i), machine.mem[kStart + i]));
            run_steps(r, 1);
            EXPECT_EQ(to_string(live_regs), to_string(want)) << "no flag changes";
            EXPECT_EQ(text(machine.log), text(log));
        }
    }
}

TEST(BasePairOps, AddHlWithEveryPair) {
    struct Case {
        uint8_t op;
        uint16_t hl, other;
        uint8_t f_in;
        uint16_t hl_out;
        uint8_t f_out;
    };
    // Half carry comes from bit 11 and carry from bit 15, while the sign, zero and parity bits
    // stay and the subtract bit is cleared. 0x0FFF + 1 adds 0x10 to the old 0x40 and gives 0x50.
    // 0xFFFF + 1 sets both carries, so 0xFF loses only 0x02 and ends as 0xFD. 0x8800 doubled is
    // 0x11000, which leaves 0x1000 and F = 0x11.
    const Case cases[] = {
        {0x09, 0x0FFF, 0x0001, 0x40, 0x1000, 0x50},  // ADD HL,BC
        {0x19, 0xFFFF, 0x0001, 0xFF, 0x0000, 0xFD},  // ADD HL,DE
        {0x29, 0x8800, 0x8800, 0x00, 0x1000, 0x11},  // ADD HL,HL doubles HL
        {0x39, 0x1234, 0x0F00, 0x02, 0x2134, 0x10},  // ADD HL,SP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op 0x" << std::hex << int(c.op));
        CpuRegisters r = standard_state();
        r.AF.lo = c.f_in;
        // The high digit of the opcode is the pair index here: 0x39 >> 4 = 3 selects SP.
        const int p = c.op >> 4;
        pair16(r, p).set(c.other);
        // For ADD HL,HL the other operand is HL as well, so this second write decides its value;
        // the case lists 0x8800 twice to keep the two equal.
        r.HL.set(c.hl);
        machine.mem[kStart] = c.op;
        CpuRegisters want = r;
        want.HL.set(c.hl_out);
        want.AF.lo = c.f_out;
        want.PC.set(kStart + 1);
        run_steps(r, 1);
        EXPECT_EQ(to_string(live_regs), to_string(want));
    }
}

// Each pair gets a push and a pop from separate fresh states, so an error in one direction cannot
// cancel an error in the other.
TEST(BaseStack, PushAndPopEveryPair) {
    const char* const names[] = {"BC", "DE", "HL", "AF"};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(names[p]);
        // Swaps AF in for SP at index 3, as PUSH and POP do: 0xC5 | 3 << 4 is 0xF5, PUSH AF. It
        // takes the state as a parameter so that it works on both r and want.
        auto stack_pair = [p](CpuRegisters& r) -> RegPair& {
            return p == 3 ? r.AF : pair16(r, p);
        };
        {
            CpuRegisters r = standard_state();
            r.AF.lo = 0xA9;  // bits 0x20 and 0x08 are pushed like any other
            const auto op = static_cast<uint8_t>(0xC5 | p << 4);
            machine.mem[kStart] = op;
            // A copy taken before the step gives the bytes to expect on the stack. For HL that is
            // 0xB2 at 0x7FFF first and then 0x4C at 0x7FFE, so the low byte ends at the lower
            // address.
            const RegPair value = stack_pair(r);
            CpuRegisters want = r;
            want.SP.set(0x7FFE);
            want.PC.set(kStart + 1);
            run_steps(r, 1);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            EXPECT_EQ(text(machine.log),
                      text({rd(kStart, op), wr(0x7FFF, value.hi), wr(0x7FFE, value.lo)}));
        }
        {
            CpuRegisters r = standard_state();
            const auto op = static_cast<uint8_t>(0xC1 | p << 4);
            // The low byte comes first in memory, so 0xE9 at 0x8000 and 0x5C at 0x8001 make
            // 0x5CE9, and SP ends two higher.
            load(0x8000, {0xE9, 0x5C});
            machine.mem[kStart] = op;
            CpuRegisters want = r;
            stack_pair(want).set(0x5CE9);  // all eight bits of F for POP AF
            want.SP.set(0x8002);
            want.PC.set(kStart + 1);
            run_steps(r, 1);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            EXPECT_EQ(text(machine.log),
                      text({rd(kStart, op), rd(0x8000, 0xE9), rd(0x8001, 0x5C)}));
        }
    }
}

// A = 0x35 and F = 0x28 go through the stack into B and C. Just the two bits 0x20 and 0x08 are set
// in F, so a push or pop that masked them would leave C at 0. SP goes down to 0x7FFE and must be
// back at 0x8000.
TEST(BaseStack, PushAfThenPopBcCopiesAccumulatorAndFlags) {
    CpuRegisters r = standard_state();
    r.AF.lo = 0x28;
    load_code({0xF5, 0xC1});
    run_steps(r, 2);
    EXPECT_EQ(live_regs.BC.hi, 0x35);
    EXPECT_EQ(live_regs.BC.lo, 0x28);
    EXPECT_EQ(live_regs.SP.word(), 0x8000);
}

// Each condition is tried with its flag set the way that makes it hold and every
// other flag the other way, and then the reverse, so testing the wrong flag or
// the wrong sense shows up. Not taken, the operands are not read.
TEST(BaseConditions, EveryConditionTakenAndNotTaken) {
    // The table is in the order of the condition field, bits 3 to 5 of the opcode. Two neighbours
    // share a flag bit and differ in the sense: NZ holds with 0x40 clear, Z with it set.
    struct Cond {
        const char* name;
        uint8_t bit;
        bool holds_when_set;
    };
    const Cond conds[] = {{"NZ", 0x40, false}, {"Z", 0x40, true}, {"NC", 0x01, false},
                          {"C", 0x01, true},   {"PO", 0x04, false}, {"PE", 0x04, true},
                          {"P", 0x80, false},  {"M", 0x80, true}};
    enum Kind { JP, CALL, RET, JR };
    const char* const kind_names[] = {"JP", "CALL", "RET", "JR"};
    for (int y = 0; y < 8; ++y)
        for (int kind = JP; kind <= JR; ++kind) {
            // JR has just the first four conditions. For y = 4 the pattern 0x20 | y << 3 would
            // give 0x20 again, so JR NZ would run under the name of PO and be checked against the
            // wrong flag.
            if (kind == JR && y >= 4) continue;
            for (bool holds : {true, false}) {
                const Cond& cc = conds[y];
                const uint8_t others = static_cast<uint8_t>(~cc.bit);
                // NZ taken needs 0x40 clear, so F is the complement 0xBF; NZ not taken gets F =
                // 0x40 alone.
                const uint8_t f = holds == cc.holds_when_set ? cc.bit : others;
                const uint8_t op = kind == JP     ? static_cast<uint8_t>(0xC2 | y << 3)
                                   : kind == CALL ? static_cast<uint8_t>(0xC4 | y << 3)
                                   : kind == RET  ? static_cast<uint8_t>(0xC0 | y << 3)
                                                  : static_cast<uint8_t>(0x20 | y << 3);
                SCOPED_TRACE(testing::Message() << kind_names[kind] << " " << cc.name
                                                << (holds ? " taken" : " not taken"));
                CpuRegisters r = standard_state();
                r.AF.lo = f;
                // The same two bytes serve as the address 0x1234 for JP and CALL and, by the first
                // of them, as the displacement 0x34 for JR. RET ignores them and takes 0x5678 from
                // the stack.
                load_code({op, 0x34, 0x12});
                load(0x8000, {0x78, 0x56});
                CpuRegisters want = r;
                std::vector<HookCall> log = {rd(kStart, op)};
                switch (kind) {
                    case JP:
                        // When the jump is not taken PC must still pass the two unread operand
                        // bytes and land on 0x0103.
                        want.PC.set(holds ? 0x1234 : kStart + 3);
                        if (holds) log.insert(log.end(), {rd(kStart + 1, 0x34), rd(kStart + 2, 0x12)});
                        break;
                    case CALL:
                        want.PC.set(holds ? 0x1234 : kStart + 3);
                        if (holds) {
                            // Both operand bytes are read before the pushes, and the return
                            // address is that of the next instruction, 0x0103: 0x01 goes to
                            // 0x7FFF, then 0x03 to 0x7FFE.
                            log.insert(log.end(), {rd(kStart + 1, 0x34), rd(kStart + 2, 0x12),
                                                   wr(0x7FFF, 0x01), wr(0x7FFE, 0x03)});
                            want.SP.set(0x7FFE);
                        }
                        break;
                    case RET:
                        want.PC.set(holds ? 0x5678 : kStart + 1);
                        if (holds) {
                            log.insert(log.end(), {rd(0x8000, 0x78), rd(0x8001, 0x56)});
                            want.SP.set(0x8002);
                        }
                        break;
                    case JR:
                        // The displacement counts from the end of the two-byte instruction: 0x0102
                        // + 0x34 = 0x0136. Not taken, PC is 0x0102 though the displacement was not
                        // read.
                        want.PC.set(holds ? kStart + 2 + 0x34 : kStart + 2);
                        if (holds) log.push_back(rd(kStart + 1, 0x34));
                        break;
                }
                run_steps(r, 1);
                EXPECT_EQ(to_string(live_regs), to_string(want));
                EXPECT_EQ(text(machine.log), text(log));
            }
        }
}

TEST(BaseConditions, UnconditionalFormsIgnoreFlags) {
    // A handler that wrongly tested a single flag would go the other way for one of these two
    // values, since that flag is clear in the first and set in the second.
    for (uint8_t f : {uint8_t{0x00}, uint8_t{0xFF}}) {
        struct Case {
            const char* name;
            uint8_t op;
            uint16_t pc_out, sp_out;
        };
        const Case cases[] = {{"JP nn", 0xC3, 0x1234, 0x8000},
                              {"CALL nn", 0xCD, 0x1234, 0x7FFE},
                              {"RET", 0xC9, 0x5678, 0x8002},
                              {"JR e", 0x18, kStart + 2 + 0x34, 0x8000}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " F=0x" << std::hex << int(f));
            CpuRegisters r = standard_state();
            r.AF.lo = f;
            load_code({c.op, 0x34, 0x12});
            load(0x8000, {0x78, 0x56});
            run_steps(r, 1);
            EXPECT_EQ(live_regs.PC.word(), c.pc_out);
            EXPECT_EQ(live_regs.SP.word(), c.sp_out);
            EXPECT_EQ(live_regs.AF.lo, f);
        }
    }
}

// The memory, stack and port instructions: every hook call, in order.
TEST(BaseHookOrder, MemoryStackAndPortInstructions) {
    // The order of log is the order the calls must come in. setup prepares the input registers,
    // memory and ports; changes then edits the expected state.
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        std::function<void(CpuRegisters&)> setup;
        std::vector<HookCall> log;
        std::function<void(CpuRegisters&)> changes;  // applied to the state before
    };
    const auto none = [](CpuRegisters&) {};
    const std::vector<Case> cases = {
        {"EX (SP),HL", {0xE3}, [](CpuRegisters&) { load(0x8000, {0x78, 0x56}); },
         {rd(kStart, 0xE3), rd(0x8000, 0x78), wr(0x8000, 0x4C), rd(0x8001, 0x56), wr(0x8001, 0xB2)},
         [](CpuRegisters& w) { w.HL.set(0x5678); }},
        {"PUSH AF", {0xF5}, [](CpuRegisters& r) { r.AF.lo = 0xA9; },
         {rd(kStart, 0xF5), wr(0x7FFF, 0x35), wr(0x7FFE, 0xA9)},
         [](CpuRegisters& w) { w.AF.lo = 0xA9; w.SP.set(0x7FFE); }},
        {"POP AF", {0xF1}, [](CpuRegisters&) { load(0x8000, {0xFF, 0x12}); },
         {rd(kStart, 0xF1), rd(0x8000, 0xFF), rd(0x8001, 0x12)},
         [](CpuRegisters& w) { w.AF.set(0x12FF); w.SP.set(0x8002); }},
        {"LD (nn),HL", {0x22, 0x34, 0x12}, none,
         {rd(kStart, 0x22), rd(kStart + 1, 0x34), rd(kStart + 2, 0x12), wr(0x1234, 0x4C),
          wr(0x1235, 0xB2)},
         none},
        {"LD (nn),HL at the top of memory", {0x22, 0xFF, 0xFF}, none,
         {rd(kStart, 0x22), rd(kStart + 1, 0xFF), rd(kStart + 2, 0xFF), wr(0xFFFF, 0x4C),
          wr(0x0000, 0xB2)},
         none},
        {"LD HL,(nn)", {0x2A, 0x34, 0x12}, [](CpuRegisters&) { load(0x1234, {0x78, 0x56}); },
         {rd(kStart, 0x2A), rd(kStart + 1, 0x34), rd(kStart + 2, 0x12), rd(0x1234, 0x78),
          rd(0x1235, 0x56)},
         [](CpuRegisters& w) { w.HL.set(0x5678); }},
        {"LD A,(nn)", {0x3A, 0x34, 0x12}, [](CpuRegisters&) { load(0x1234, {0x9E}); },
         {rd(kStart, 0x3A), rd(kStart + 1, 0x34), rd(kStart + 2, 0x12), rd(0x1234, 0x9E)},
         [](CpuRegisters& w) { w.AF.hi = 0x9E; }},
        {"LD (nn),A", {0x32, 0x34, 0x12}, none,
         {rd(kStart, 0x32), rd(kStart + 1, 0x34), rd(kStart + 2, 0x12), wr(0x1234, 0x35)},
         none},
        {"LD (BC),A", {0x02}, none, {rd(kStart, 0x02), wr(0xAFD3, 0x35)}, none},
        {"LD A,(BC)", {0x0A}, [](CpuRegisters&) { load(0xAFD3, {0x77}); },
         {rd(kStart, 0x0A), rd(0xAFD3, 0x77)}, [](CpuRegisters& w) { w.AF.hi = 0x77; }},
        {"LD (DE),A", {0x12}, none, {rd(kStart, 0x12), wr(0x41CA, 0x35)}, none},
        {"LD A,(DE)", {0x1A}, [](CpuRegisters&) { load(0x41CA, {0x66}); },
         {rd(kStart, 0x1A), rd(0x41CA, 0x66)}, [](CpuRegisters& w) { w.AF.hi = 0x66; }},
        {"LD (HL),n", {0x36, 0x5A}, none,
         {rd(kStart, 0x36), rd(kStart + 1, 0x5A), wr(kHL, 0x5A)}, none},
        {"INC (HL)", {0x34}, [](CpuRegisters& r) { r.AF.lo = 0x01; },
         {rd(kStart, 0x34), rd(kHL, 0x2B), wr(kHL, 0x2C)},
         [](CpuRegisters& w) { w.AF.lo = 0x01; }},
        {"DEC (HL)", {0x35}, none, {rd(kStart, 0x35), rd(kHL, 0x2B), wr(kHL, 0x2A)},
         [](CpuRegisters& w) { w.AF.lo = 0x02; }},
        {"ADD A,(HL)", {0x86}, none, {rd(kStart, 0x86), rd(kHL, 0x2B)},
         [](CpuRegisters& w) { w.AF.hi = 0x60; w.AF.lo = 0x10; }},
        {"CALL nn", {0xCD, 0x34, 0x12}, none,
         {rd(kStart, 0xCD), rd(kStart + 1, 0x34), rd(kStart + 2, 0x12), wr(0x7FFF, 0x01),
          wr(0x7FFE, 0x03)},
         [](CpuRegisters& w) { w.PC.set(0x1234); w.SP.set(0x7FFE); }},
        {"RET pops the low byte first", {0xC9}, [](CpuRegisters&) { load(0x8000, {0x78, 0x56}); },
         {rd(kStart, 0xC9), rd(0x8000, 0x78), rd(0x8001, 0x56)},
         [](CpuRegisters& w) { w.PC.set(0x5678); w.SP.set(0x8002); }},
        {"OUT (n),A: the port is n alone, F unchanged", {0xD3, 0x07},
         [](CpuRegisters& r) { r.AF.lo = 0xD7; },
         {rd(kStart, 0xD3), rd(kStart + 1, 0x07), out(0x07, 0x35)},
         [](CpuRegisters& w) { w.AF.lo = 0xD7; }},
        {"IN A,(n): the port is n alone, F unchanged", {0xDB, 0x03},
         [](CpuRegisters& r) {
             // A must receive the queued 0x5C, and port_value for the same port is set to 0x00 so
             // that the two sources cannot be confused. With F kept at 0xD7, AF becomes 0x5CD7.
             r.AF.lo = 0xD7;
             machine.port_value[0x03] = 0x00;
             machine.port_in_queue = {0x5C};
         },
         {rd(kStart, 0xDB), rd(kStart + 1, 0x03), in(0x03, 0x5C)},
         [](CpuRegisters& w) { w.AF.set(0x5CD7); }},
        {"JP (HL) reads no memory", {0xE9}, none, {rd(kStart, 0xE9)},
         [](CpuRegisters& w) { w.PC.set(kHL); }},
        {"LD SP,HL", {0xF9}, none, {rd(kStart, 0xF9)}, [](CpuRegisters& w) { w.SP.set(kHL); }},
        {"NOP", {0x00}, none, {rd(kStart, 0x00)}, none},
        {"EX DE,HL", {0xEB}, none, {rd(kStart, 0xEB)},
         [](CpuRegisters& w) { std::swap(w.DE, w.HL); }},
        {"EX AF,AF'", {0x08}, [](CpuRegisters& r) { r.AF.lo = 0x28; }, {rd(kStart, 0x08)},
         [](CpuRegisters& w) { w.AF.set(0xA0F0); w.AF_alt.set(0x3528); }},
        {"EXX", {0xD9}, none, {rd(kStart, 0xD9)},
         [](CpuRegisters& w) {
             // The three pairs trade places with their alternates and AF is not among them; EX
             // AF,AF' has its own case above.
             std::swap(w.BC, w.BC_alt);
             std::swap(w.DE, w.DE_alt);
             std::swap(w.HL, w.HL_alt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuRegisters r = standard_state();
        // Copied byte by byte because load_code takes an initializer list, which cannot be made
        // from a vector.
        for (size_t i = 0; i < c.code.size(); ++i) machine.mem[kStart + i] = c.code[i];
        c.setup(r);
        // The copy comes after setup, so the flags and registers a case prepares are part of what
        // is expected and changes lists the differences made by the instruction.
        CpuRegisters want = r;
        want.PC.set(static_cast<uint16_t>(kStart + c.code.size()));
        // Runs after PC has been set to the end of the instruction, so CALL, RET and JP (HL) can
        // replace that value with their target.
        c.changes(want);
        run_steps(r, 1);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text(c.log));
    }
}

// The target is eight times the field in bits 3 to 5: 0xFF has y = 7 and goes to 0x0038. The
// return address is 0x0101, so both bytes pushed are 0x01 and the values in the log alone do not
// tell high from low; the addresses give the order of the writes.
TEST(BaseStack, RestartToEveryAddress) {
    for (int y = 0; y < 8; ++y) {
        CpuRegisters r = standard_state();
        const auto op = static_cast<uint8_t>(0xC7 | y << 3);
        SCOPED_TRACE(testing::Message() << "RST 0x" << std::hex << 8 * y);
        machine.mem[kStart] = op;
        CpuRegisters want = r;
        want.PC.set(static_cast<uint16_t>(8 * y));
        want.SP.set(0x7FFE);
        run_steps(r, 1);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(text(machine.log), text({rd(kStart, op), wr(0x7FFF, 0x01), wr(0x7FFE, 0x01)}));
    }
}

// B is decreased first and the jump is taken if the result is not zero. The displacement is signed
// and counts from 0x0102: 0xFE is -2 and returns to 0x0100, while 0x80 is -128 and leads to
// 0x0082.
TEST(BaseJumps, DecrementAndJumpIfNotZero) {
    struct Case {
        uint8_t b, e, b_out;
        uint16_t pc_out;
    };
    const Case cases[] = {
        {0x01, 0x10, 0x00, kStart + 2},           // falls through, e not read
        {0x00, 0x10, 0xFF, kStart + 2 + 0x10},    // from 0: 256 passes
        {0x02, 0xFE, 0x01, kStart},               // back onto itself
        {0x80, 0x80, 0x7F, kStart + 2 - 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "B=0x" << int(c.b) << " e=0x" << int(c.e));
        CpuRegisters r = standard_state();
        r.BC.hi = c.b;
        load_code({0x10, c.e});
        CpuRegisters want = r;
        want.BC.hi = c.b_out;
        want.PC.set(c.pc_out);
        std::vector<HookCall> log = {rd(kStart, 0x10)};
        // The displacement is read just when the jump is taken, so B = 1 leaves a single fetch in
        // the log.
        if (c.b_out != 0) log.push_back(rd(kStart + 1, c.e));
        run_steps(r, 1);
        EXPECT_EQ(to_string(live_regs), to_string(want)) << "no flags change";
        EXPECT_EQ(text(machine.log), text(log));
    }
}

// The first pass wraps B from 0 to 0xFF and jumps back; 255 more passes bring it to 0, and the
// last of these falls through to 0x0102. It starts the processor once and then steps it, so that B
// and PC carry over between passes.
TEST(BaseJumps, DjnzFromZeroLoops256Times) {
    CpuRegisters r = standard_state();
    r.BC.hi = 0x00;
    load_code({0x10, 0xFE});  // DJNZ to itself
    cpu_start(r);
    int passes = 0;
    do {
        ASSERT_TRUE(cpu_step());
        ++passes;
    } while (live_regs.PC.word() == kStart && passes < 1000);
    EXPECT_EQ(passes, 256);
    EXPECT_EQ(live_regs.BC.hi, 0x00);
}

TEST(BaseJumps, RelativeJumpDisplacementsAndWrap) {
    struct Case {
        uint16_t pc;
        uint8_t e;
        uint16_t pc_out;
    };
    // PC is taken modulo 0x10000. At 0xFFFE the instruction fills the last two bytes of memory, so
    // the next address is 0x0000 and e = 1 gives 0x0001. At 0x0000, 0xFD is -3, and 2 - 3 wraps to
    // 0xFFFF.
    const Case cases[] = {
        {0x0100, 0xFE, 0x0100}, {0x0100, 0x00, 0x0102}, {0x0100, 0x7F, 0x0181},
        {0x0100, 0x80, 0x0082}, {0xFFFE, 0x01, 0x0001}, {0x0000, 0xFD, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "JR at 0x" << c.pc << " e=0x" << int(c.e));
        CpuRegisters r = standard_state();
        r.PC.set(c.pc);
        machine.mem[c.pc] = 0x18;
        machine.mem[static_cast<uint16_t>(c.pc + 1)] = c.e;
        run_steps(r, 1);
        EXPECT_EQ(live_regs.PC.word(), c.pc_out);
        EXPECT_EQ(text(machine.log),
                  text({rd(c.pc, 0x18), rd(static_cast<uint16_t>(c.pc + 1), c.e)}));
    }
}

TEST(BaseInterruptControl, EiAndDiChangeOnlyIff1) {
    struct Case {
        uint8_t op, iff_in, iff_out;
    };
    // EI sets bit 0x01 and DI clears it, with the other bits left alone: 0x46 becomes 0x47 and
    // back. The cases 0x41 and 0x40 already have the wanted value and must stay, which rules out a
    // toggle.
    const Case cases[] = {
        {0xFB, 0x00, 0x01}, {0xFB, 0x46, 0x47}, {0xFB, 0x41, 0x41},
        {0xF3, 0x47, 0x46}, {0xF3, 0x01, 0x00}, {0xF3, 0x40, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "op 0x" << int(c.op) << " IFF=0x"
                                        << int(c.iff_in));
        CpuRegisters r = standard_state();
        r.IFF = c.iff_in;
        machine.mem[kStart] = c.op;
        run_steps(r, 1);
        EXPECT_EQ(live_regs.IFF, c.iff_out);
        EXPECT_EQ(live_regs.PC.word(), kStart + 1);
    }
}

// All 256 opcodes from the standard state (F = 0, so NZ, NC, PO and P hold and
// Z, C, PE and M do not; B counts down to non-zero; IFF = 0, so HALT goes on).
// Bytes after the opcode: 0x34 0x12; on the stack: 0x78 0x56.
//   1 2 3  instruction length, PC moves on
//   e / f  relative jump taken (to 0x0136) / not taken
//   j / n  JP or CALL taken (to 0x1234) / not taken
//   r / m  RET taken (to 0x5678) / not taken
//   t      RST (to opcode & 0x38)
//   h      JP (HL)
//   p      prefix (its own group's tests)
constexpr const char kOpcodeMap[] =
    "1311112111111121"  // 0x00
    "e3111121e1111121"  // 0x10
    "e3311121f1311121"  // 0x20
    "e3311121f1311121"  // 0x30
    "1111111111111111"  // 0x40
    "1111111111111111"
    "1111111111111111"
    "1111111111111111"  // 0x70
    "1111111111111111"  // 0x80
    "1111111111111111"
    "1111111111111111"
    "1111111111111111"  // 0xB0
    "r1jjj12tmrnpnj2t"  // 0xC0
    "r1j2j12tm1n2np2t"  // 0xD0
    "r1j1j12tmhn1np2t"  // 0xE0
    "r1j1j12tm1n1np2t"; // 0xF0
// One character for each opcode and the terminating zero. A character lost or added in a row would
// shift the entries after it, and this stops the build instead.
static_assert(sizeof kOpcodeMap == 257);

// Turns each map entry into the number of instruction bytes that must be fetched and the address
// PC must reach, then checks both after one step. The results of the instructions in other
// registers are left to the tests above.
TEST(BaseDecoding, EveryOpcodeFetchesItsBytesAndLandsWhereExpected) {
    for (int op = 0; op < 256; ++op) {
        const char kind = kOpcodeMap[op];
        if (kind == 'p') continue;
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << op << " (" << kind << ")");
        // Returns, RST and JP (HL) keep this default, as the opcode is all they fetch.
        int fetched = 1;
        uint16_t pc_out = 0;
        switch (kind) {
            case '1': case '2': case '3':
                fetched = kind - '0';
                pc_out = static_cast<uint16_t>(kStart + fetched);
                break;
            case 'e': fetched = 2; pc_out = 0x0136; break;
            // Not taken, the instruction still has its full length but just the opcode is fetched,
            // so fetched and the move of PC differ here and in the case of JP and CALL.
            case 'f': fetched = 1; pc_out = kStart + 2; break;
            case 'j': fetched = 3; pc_out = 0x1234; break;
            case 'n': fetched = 1; pc_out = kStart + 3; break;
            case 'r': pc_out = 0x5678; break;
            case 'm': pc_out = kStart + 1; break;
            // Bits 3 to 5 are the target as they stand: 0xEF & 0x38 = 0x28.
            case 't': pc_out = static_cast<uint16_t>(op & 0x38); break;
            case 'h': pc_out = kHL; break;
            default: FAIL() << "bad map entry";
        }
        CpuRegisters r = standard_state();
        load_code({static_cast<uint8_t>(op), 0x34, 0x12});
        load(0x8000, {0x78, 0x56});
        ASSERT_TRUE(run_steps(r, 1));
        EXPECT_EQ(live_regs.PC.word(), pc_out);
        EXPECT_EQ(instr_countdown, 9999);
        // A fatal check, because the loop below indexes the log up to fetched.
        ASSERT_GE(machine.log.size(), static_cast<size_t>(fetched));
        for (int i = 0; i < fetched; ++i)
            EXPECT_EQ(to_string(machine.log[i]), to_string(rd(kStart + i, machine.mem[kStart + i])));
        // What follows the fetches may be data, such as a read at HL or on the stack. The
        // addresses used for that (0xAFD3, 0x41CA, 0xB24C, 0x1234 and 0x8000 upwards) lie away
        // from 0x0100 to 0x0103, so a read in that range can be told apart as an extra fetch.
        for (size_t i = fetched; i < machine.log.size(); ++i) {
            const HookCall& c = machine.log[i];
            EXPECT_FALSE(c.kind == HookKind::Read && c.addr >= kStart && c.addr < kStart + 4)
                << "no read of the instruction stream beyond its bytes: " << to_string(c);
        }
    }
}

}  // namespace
