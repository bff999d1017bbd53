// DD CB d op and FD CB d op run through the real core: the rotates and shifts,
// BIT with every encoding, RES and SET on the byte at X + d (address wrapping at
// both ends), exactly one read and one write per changing form, and the register
// forms that are skipped without touching anything, with their trap line.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "test_hooks.h"

namespace {

// No data address in the tables below falls in 0x8000 to 0x8004, so the byte under test and the
// instruction bytes never overwrite each other.
constexpr uint16_t kOrg = 0x8000;  // where the prefix byte sits

struct Index {
    const char* name;
    uint8_t prefix;
    // A member pointer, so one test body serves both registers: r.*ix.x is r.IX or r.IY.
    RegPair CpuRegisters::*x;
};
const Index kIX{"IX", 0xDD, &CpuRegisters::IX};
const Index kIY{"IY", 0xFD, &CpuRegisters::IY};
const Index kBoth[] = {kIX, kIY};

// Places "prefix CB d op" at r.PC and runs it as one instruction.
void run_indexed_bit(const CpuRegisters& r, const Index& ix, uint8_t d, uint8_t op) {
    // The casts wrap the address at 16 bits. With PC at 0xFFFE the four bytes land at 0xFFFE,
    // 0xFFFF, 0x0000 and 0x0001.
    const uint16_t at = r.PC.word();
    machine.mem[at] = ix.prefix;
    machine.mem[static_cast<uint16_t>(at + 1)] = 0xCB;
    machine.mem[static_cast<uint16_t>(at + 2)] = d;
    machine.mem[static_cast<uint16_t>(at + 3)] = op;
    cpu_start(r);
    // A failed ASSERT leaves only this helper, so the caller's own checks still run and report.
    ASSERT_TRUE(cpu_step());
}

// The four reads expected at the head of the log, in address order: the displacement comes before
// the op byte. Callers append the data read and write to this list.
Log fetches(const Index& ix, uint16_t at, uint8_t d, uint8_t op) {
    return {rd(at, ix.prefix), rd(static_cast<uint16_t>(at + 1), 0xCB),
            rd(static_cast<uint16_t>(at + 2), d), rd(static_cast<uint16_t>(at + 3), op)};
}

// ---------------------------------------------------------------------------
// Worked cases

struct Worked {
    const char* name;
    uint16_t x;
    uint8_t d, op;
    uint16_t address;  // X + d
    // Memory byte and F before the instruction; the two want_ fields below hold them afterwards.
    uint8_t byte, f;
    uint8_t want_byte, want_f;
    // False for the BIT rows, which must log a read of the byte and no write back.
    bool writes;
};
// The RRC row traced: d = 0xFF is -1, so 0x2400 gives 0x23FF. 0x01 rotates right into 0x80 with
// carry 1. F becomes 0x81, bit 7 plus carry, without 0x04 because a single set bit is odd parity.
const Worked worked[] = {
    {"RLC (X+5)", 0x2400, 0x05, 0x06, 0x2405, 0x85, 0xFF, 0x0B, 0x01, true},
    {"RRC (X-1)", 0x2400, 0xFF, 0x0E, 0x23FF, 0x01, 0x00, 0x80, 0x81, true},
    {"RL wraps to 0x0000", 0xFFFF, 0x01, 0x16, 0x0000, 0x80, 0x01, 0x01, 0x01, true},
    {"RR takes the carry in", 0x2400, 0x10, 0x1E, 0x2410, 0x02, 0x01, 0x81, 0x84, true},
    {"SLA", 0x2400, 0x00, 0x26, 0x2400, 0x80, 0x00, 0x00, 0x45, true},
    {"SRA keeps bit 7", 0x2400, 0x03, 0x2E, 0x2403, 0x81, 0x00, 0xC0, 0x85, true},
    {"SLL sets bit 0", 0x2400, 0x00, 0x36, 0x2400, 0x80, 0x00, 0x01, 0x01, true},
    {"SRL wraps to the top", 0x0010, 0x80, 0x3E, 0xFF90, 0x01, 0x00, 0x00, 0x45, true},
    {"BIT 0 keeps 0x28", 0x2400, 0x02, 0x46, 0x2402, 0x01, 0x28, 0x01, 0x38, false},
    {"BIT 7 of 0x80", 0x2400, 0x02, 0x7E, 0x2402, 0x80, 0xFF, 0x80, 0xBD, false},
    {"BIT 7 of 0x00", 0x2400, 0x02, 0x7E, 0x2402, 0x00, 0xFF, 0x00, 0xFD, false},
    {"BIT 0 tests memory, not C", 0x2400, 0x02, 0x41, 0x2402, 0x01, 0x00, 0x01, 0x10, false},
    {"RES 0 of a clear bit still writes", 0x2400, 0x02, 0x86, 0x2402, 0x00, 0x93, 0x00, 0x93, true},
    {"RES 7", 0x2400, 0x02, 0xBE, 0x2402, 0xFF, 0x28, 0x7F, 0x28, true},
    {"SET 7", 0x2400, 0x02, 0xFE, 0x2402, 0x00, 0x00, 0x80, 0x00, true},
    {"SET 0 wraps from the top", 0xFFF0, 0x7F, 0xC6, 0x006F, 0xFE, 0x44, 0xFF, 0x44, true},
};

TEST(IndexBitGroup, WorkedResultsFlagsAndAccesses) {
    for (const Index& ix : kBoth) {
        for (const Worked& c : worked) {
            SCOPED_TRACE(testing::Message() << c.name << " with " << ix.name);
            CpuRegisters r = busy_state(kOrg);
            (r.*ix.x).set(c.x);
            r.AF.lo = c.f;
            r.BC.lo = 0x00;  // for the BIT 0 encoding that names C
            machine.mem[c.address] = c.byte;
            run_indexed_bit(r, ix, c.d, c.op);
            // The expected state starts as a copy of the input and changes only F and PC, so a
            // stray change to another register shows up in the comparison.
            CpuRegisters want = r;
            want.AF.lo = c.want_f;
            want.PC.set(kOrg + 4);
            EXPECT_EQ(to_string(live_regs), to_string(want));
            EXPECT_EQ(machine.mem[c.address], c.want_byte);
            Log want_log = fetches(ix, kOrg, c.d, c.op);
            want_log.push_back(rd(c.address, c.byte));
            // Checked even where the value stays the same: RES 0 on 0x00 must still log a write of
            // 0x00.
            if (c.writes) want_log.push_back(wr(c.address, c.want_byte));
            EXPECT_EQ(text(machine.log), text(want_log));
            EXPECT_EQ(instr_countdown, 9999);
        }
    }
}

// ---------------------------------------------------------------------------
// Every op byte against a reference

// The rotates and shifts, spelled out one by one on the bits.
uint8_t shifted(int y, uint8_t x, bool carry_in, bool& carry_out) {
    // Both end bits are taken from the unshifted byte, since one of them becomes the carry out.
    // The carry in matters only to cases 2 and 3.
    const bool top = x & 0x80, bottom = x & 0x01;
    switch (y) {
        case 0: carry_out = top; return std::rotl(x, 1);                                    // RLC
        case 1: carry_out = bottom; return std::rotr(x, 1);                                 // RRC
        // The shift is done in int and the cast drops bit 8: 0x80 with carry in gives 0x101,
        // stored as 0x01 with carry out 1.
        case 2: carry_out = top; return static_cast<uint8_t>((x << 1) | (carry_in ? 1 : 0)); // RL
        case 3: carry_out = bottom; return static_cast<uint8_t>((x >> 1) | (carry_in ? 0x80 : 0));
        case 4: carry_out = top; return static_cast<uint8_t>(x << 1);                        // SLA
        // Bit 7 is put back after the shift, so the sign stays: 0x81 becomes 0x40, then 0xC0, with
        // carry 1.
        case 5: carry_out = bottom; return static_cast<uint8_t>((x >> 1) | (top ? 0x80 : 0));
        case 6: carry_out = top; return static_cast<uint8_t>((x << 1) | 1);                  // SLL
        default: carry_out = bottom; return static_cast<uint8_t>(x >> 1);                    // SRL
    }
}

// Builds F from nothing, so no bit of the old F survives, and bits 0x28 are not copied from the
// result: 0x0B with carry gives just 0x01. A zero result with carry gives 0x45, as zero set bits
// count as even parity.
uint8_t flags_of_result(uint8_t r, bool carry) {
    uint8_t f = r & 0x80;
    if (r == 0) f |= 0x40;
    if (std::popcount(r) % 2 == 0) f |= 0x04;
    if (carry) f |= 0x01;
    return f;
}

// When defined is false the op is skipped: no data access is expected, and byte and f equal the
// inputs. Defined without writes means BIT.
struct Expected {
    bool defined;
    bool writes;
    uint8_t byte, f;
};

Expected reference(uint8_t op, uint8_t x, uint8_t f) {
    // Splits the op into 2, 3 and 3 bits. 0xC6 is 11 000 110: cls 3, y 0, z 6, which is SET 0.
    const int cls = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (cls == 1) {  // BIT y, whatever z names
        const bool bit_set = x & (1u << y);
        // The mask 0xAD keeps 0x80, 0x20, 0x08, 0x04 and 0x01 from the old F; 0x10 is then set,
        // and 0x40 if the tested bit is clear. F = 0x28 with the bit set gives 0x38; F = 0xFF with
        // it clear gives 0xFD.
        return {true, false, x, static_cast<uint8_t>((f & 0xAD) | 0x10 | (bit_set ? 0 : 0x40))};
    }
    // Has to follow the BIT case, which accepts any z. In the other three classes only z = 6, the
    // memory form, is defined.
    if (z != 6) return {false, false, x, f};
    if (cls == 0) {
        bool carry = false;
        const uint8_t r = shifted(y, x, f & 0x01, carry);
        return {true, true, r, flags_of_result(r, carry)};
    }
    const uint8_t mask = static_cast<uint8_t>(1u << y);
    // RES and SET return F as it came in. With y = 7 the mask is 0x80, so RES turns 0xFF into
    // 0x7F.
    return {true, true, static_cast<uint8_t>(cls == 2 ? x & ~mask : x | mask), f};
}

struct Place {
    uint16_t x;
    uint8_t d;
    uint16_t address;
};
// The displacement is signed: 0x0010 with d = 0x80 is 16 - 128, which wraps to 0xFF90, while d =
// 0x7F adds 127.
const Place places[] = {
    {0x2400, 0x05, 0x2405},
    {0xFFFF, 0x01, 0x0000},
    {0x0010, 0x80, 0xFF90},
    {0x8100, 0x7F, 0x817F},
};

TEST(IndexBitGroup, EveryOpMatchesTheReference) {
    const uint8_t bytes[] = {0x00, 0x01, 0x80, 0x85, 0xFF, 0x5A, 0x7F, 0xA6};
    const uint8_t flag_values[] = {0x00, 0xFF, 0x29};
    int defined = 0;
    for (const Index& ix : kBoth) {
        for (int op = 0; op < 256; ++op) {
            int case_no = 0;
            for (uint8_t x : bytes) {
                for (uint8_t f : flag_values) {
                    // The 8 bytes times 3 flag values make 24 cases per op, so cycling through the
                    // 4 places uses each of them six times for every op.
                    const Place& p = places[case_no++ % std::size(places)];
                    SCOPED_TRACE(testing::Message() << ix.name << " CB " << hex_digits(p.d) << " "
                                                    << hex_digits(op) << " byte " << int(x)
                                                    << " F " << int(f));
                    const Expected e = reference(static_cast<uint8_t>(op), x, f);
                    CpuRegisters r = busy_state(kOrg);
                    (r.*ix.x).set(p.x);
                    r.AF.lo = f;
                    machine.mem[p.address] = x;
                    const std::string printed = capture_stdout(
                        [&] { run_indexed_bit(r, ix, p.d, static_cast<uint8_t>(op)); });

                    CpuRegisters want = r;
                    want.AF.lo = e.f;
                    want.PC.set(kOrg + 4);
                    EXPECT_EQ(to_string(live_regs), to_string(want));
                    EXPECT_EQ(machine.mem[p.address], e.byte);
                    Log want_log = fetches(ix, kOrg, p.d, static_cast<uint8_t>(op));
                    // A skipped op must not even read the byte at X + d, so its log ends after the
                    // four fetches.
                    if (e.defined) want_log.push_back(rd(p.address, x));
                    if (e.writes) want_log.push_back(wr(p.address, e.byte));
                    EXPECT_EQ(text(machine.log), text(want_log));
                    EXPECT_EQ(instr_countdown, 9999);
                    // This test does not turn trap_bad_opcodes on, so undefined ops have to be
                    // silent here too.
                    EXPECT_EQ(printed, "");
                    if (testing::Test::HasFailure()) return;  // one broken op is enough to read
                }
            }
            // Whether an op is defined depends on the op byte alone, so zeros will do for the
            // other arguments. The total checks the reference itself rather than the core.
            defined += reference(static_cast<uint8_t>(op), 0, 0).defined;
        }
    }
    EXPECT_EQ(defined, 2 * 88);  // 8 shifts, 64 BIT encodings, 8 RES, 8 SET
}

// ---------------------------------------------------------------------------
// The undefined register forms

TEST(IndexBitGroup, RegisterFormsTouchNothing) {
    // DD CB d 00 would be "RLC (IX+d) and copy into B" on a Z80; here it is skipped.
    for (const Index& ix : kBoth) {
        SCOPED_TRACE(ix.name);
        CpuRegisters r = busy_state(kOrg);
        (r.*ix.x).set(0x2400);
        // A copy into B would show: RLC of the 0x81 stored below gives 0x03, not 0x33.
        r.BC.hi = 0x33;
        machine.mem[0x2402] = 0x81;
        // The instruction goes in before mem_before is taken, so run_indexed_bit storing the same
        // bytes again does not count as a change.
        load(kOrg, {ix.prefix, 0xCB, 0x02, 0x00});
        const auto mem_before = machine.mem;
        run_indexed_bit(r, ix, 0x02, 0x00);
        CpuRegisters want = r;
        want.PC.set(kOrg + 4);
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_TRUE(machine.mem == mem_before);
        EXPECT_EQ(text(machine.log), text(fetches(ix, kOrg, 0x02, 0x00)));
    }
}

TEST(IndexBitGroup, TrapLineNamesDisplacementOpAndPrefixAddress) {
    struct Case {
        const Index& ix;
        uint16_t at;  // the prefix's address
        uint8_t d, op;
        // The numbers are printed in hex without leading zeros: 0x02 appears as 2 and 0x0123 as
        // 123.
        const char* line;
    };
    const Case cases[] = {
        {kIX, 0x8000, 0x02, 0x00, "Unrecognized instruction: DD CB 2 0 at PC=8000\n"},
        {kIY, 0x8000, 0x02, 0x00, "Unrecognized instruction: FD CB 2 0 at PC=8000\n"},
        {kIX, 0x0123, 0xF0, 0xFF, "Unrecognized instruction: DD CB F0 FF at PC=123\n"},
        {kIY, 0xFFFE, 0x80, 0x17, "Unrecognized instruction: FD CB 80 17 at PC=FFFE\n"},  // d at 0x0000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CpuRegisters r = busy_state(kOrg);
        r.PC.set(c.at);
        const std::string printed = capture_stdout([&] {
            trap_bad_opcodes = true;
            run_indexed_bit(r, c.ix, c.d, c.op);
        });
        EXPECT_EQ(printed, c.line);
        CpuRegisters want = r;
        // The cast wraps PC as well: 0xFFFE + 4 is expected as 0x0002.
        want.PC.set(static_cast<uint16_t>(c.at + 4));
        EXPECT_EQ(to_string(live_regs), to_string(want));
        EXPECT_EQ(instr_countdown, 9999);
        // The four fetches, then d and op read back for the line (in either order).
        const Log want_fetches = fetches(c.ix, c.at, c.d, c.op);
        // Must be an ASSERT: with fewer than four entries, begin() + 4 below would run past the
        // end of the log.
        ASSERT_EQ(machine.log.size(), 6u);
        EXPECT_EQ(text(Log(machine.log.begin(), machine.log.begin() + 4)), text(want_fetches));
        std::vector<std::string> rereads = text(Log(machine.log.begin() + 4, machine.log.end()));
        std::sort(rereads.begin(), rereads.end());
        // Entries 2 and 3 are the fetches of d and op, so the extra reads must repeat those
        // addresses and values.
        std::vector<std::string> want_rereads = text({want_fetches[2], want_fetches[3]});
        std::sort(want_rereads.begin(), want_rereads.end());
        EXPECT_EQ(rereads, want_rereads);
    }
}

TEST(IndexBitGroup, EveryUndefinedOpPrintsItsOwnLine) {
    for (const Index& ix : kBoth) {
        for (int op = 0; op < 256; ++op) {
            const int cls = op >> 6, z = op & 7;
            // Skips what the reference calls defined, leaving 256 - 88 = 168 ops per prefix.
            if (cls == 1 || z == 6) continue;
            CpuRegisters r = busy_state(kOrg);
            (r.*ix.x).set(0x2400);
            const std::string printed = capture_stdout([&] {
                trap_bad_opcodes = true;
                run_indexed_bit(r, ix, 0x7F, static_cast<uint8_t>(op));
            });
            std::string want = "Unrecognized instruction: ";
            want += ix.prefix == 0xDD ? "DD" : "FD";
            want += " CB 7F " + hex_digits(static_cast<unsigned>(op)) + " at PC=8000\n";
            EXPECT_EQ(printed, want);
            // 0x2400 + 0x7F. A SET or SLL carried out by mistake would leave a nonzero byte here.
            EXPECT_EQ(machine.mem[0x247F], 0x00);
        }
    }
}

TEST(IndexBitGroup, DefinedOpsPrintNothingEvenWhenTrapping) {
    // One shift, two BITs, one RES and one SET. 0x40 and 0x7F have a z other than 6, which only
    // BIT allows.
    for (uint8_t op : {uint8_t{0x06}, uint8_t{0x40}, uint8_t{0x7F}, uint8_t{0x86}, uint8_t{0xFE}}) {
        CpuRegisters r = busy_state(kOrg);
        const std::string printed = capture_stdout([&] {
            trap_bad_opcodes = true;
            run_indexed_bit(r, kIX, 0x00, op);
        });
        EXPECT_EQ(printed, "") << int(op);
    }
}

TEST(IndexBitGroup, LastOfSeveralPrefixesChoosesTheRegister) {
    struct Case {
        uint8_t first, last;
        uint16_t address, untouched;  // the chosen register + 5, the other one + 5
    };
    const Case cases[] = {{0xDD, 0xFD, 0x3005, 0x2005}, {0xFD, 0xDD, 0x2005, 0x3005}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << hex_digits(c.first) << " " << hex_digits(c.last));
        CpuRegisters r = busy_state(kOrg);
        r.IX.set(0x2000);
        r.IY.set(0x3000);
        load(kOrg, {c.first, c.last, 0xCB, 0x05, 0xC6});  // SET 0,(X+5)
        // The first step takes just the superseded prefix; the second runs the last prefix with
        // CB, d and op, leaving PC five bytes on.
        ASSERT_TRUE(run_steps(r, 2));
        EXPECT_EQ(machine.mem[c.address], 0x01);
        EXPECT_EQ(machine.mem[c.untouched], 0x00);
        EXPECT_EQ(live_regs.PC.word(), kOrg + 5);
        // The same value as after a single step elsewhere, so the superseded prefix must not count
        // as an instruction of its own.
        EXPECT_EQ(instr_countdown, 9999);
    }
}

}  // namespace
