// The games whose high score we know, under the real CPU core: each set told by
// what identifies it, and the kept score in place before the game's first drawing
// of it, with the memory map's pages published as for any other game once it is.
#include "board/high_score_table.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "board/board_hooks.h"
#include "board/high_score_watch.h"
#include "board_fixture.h"
#include "cpu/cpu.h"
#include "crc_forge.h"
#include "scratch_dir.h"

namespace {

// Where the test program draws the two bytes of its high score, as they are:
// column 100, the byte rows of the top band.
constexpr uint16_t drawn_at = 0x2400 + 100 * 32 + 30;
constexpr uint16_t spin_at = 0x0010;

// A program that sets up its high score as game 0 does, on a ROM that plays game
// 0's set: at reset the routine at 0x01E6 copies ROM 0x1B00-0x1BFF to RAM
// 0x2000-0x20FF, upwards, byte by byte (so the score at 0x20F4-0x20F5 comes from
// 0x1BF4-0x1BF5, 00 00), and the two bytes are drawn at once, before any
// interrupt. Each file's last four bytes make its CRC-32 the one game 0's file has.
std::vector<uint8_t> invaders_like_image(std::vector<uint8_t> rom) {
    put(rom, 0x0000, {0xF3,                       // DI
                      0x31, 0x00, 0x24,           // LD SP,0x2400
                      0xCD, 0xE6, 0x01,           // CALL 0x01E6
                      0x2A, 0xF4, 0x20,           // LD HL,(0x20F4)
                      0x22, drawn_at & 0xFF, drawn_at >> 8,  // LD (drawn_at),HL: low byte first
                      0x00, 0x00, 0x00,
                      0x18, 0xFE});               // 0x0010: JR $
    put(rom, 0x01E6, {0x21, 0x00, 0x20,           // LD HL,0x2000
                      0x11, 0x00, 0x1B,           // LD DE,0x1B00
                      0x06, 0x00,                 // LD B,0 (256 times)
                      0x1A,                       // loop: LD A,(DE)
                      0x77,                       // LD (HL),A
                      0x23,                       // INC HL
                      0x13,                       // INC DE
                      0x05,                       // DEC B
                      0xC2, 0xEE, 0x01,           // JP NZ,loop
                      0xC9});                     // RET
    rom[0x1BF4] = rom[0x1BF5] = 0x00;
    for (const RomFileCrc& file : invaders_file_crcs)
        forge_crc(std::span(rom).subspan(file.offset, file.length), file.length - 4, file.crc);
    return rom;
}

// Steps the CPU from reset until it reaches `pc` (at most `limit` instructions).
bool run_to(uint16_t pc, int limit = 100000) {
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    for (int k = 0; k < limit; ++k) {
        if (live_regs.PC.word() == pc) return true;
        if (!cpu_step()) return false;
    }
    return false;
}

class HighScores : public BoardTest {
protected:
    void TearDown() override {
        disarm_high_score_watch();
        BoardTest::TearDown();
    }
    const HighScoreGame& invaders = high_score_games[0];
    const HighScoreGame& boglight = high_score_games[1];
};

TEST_F(HighScores, GameZeroIsKnownByTheCrcsOfItsFourFiles) {
    rom = invaders_like_image(rom);
    rom_image = rom.data();
    for (const RomFileCrc& file : invaders_file_crcs)
        ASSERT_EQ(crc32_of(std::span(rom).subspan(file.offset, file.length)), file.crc);
    EXPECT_EQ(recognise_high_score_game(), &invaders);
    EXPECT_STREQ(invaders.name, "invaders");

    game_variant = 2;  // the same bytes loaded as another set
    EXPECT_EQ(recognise_high_score_game(), nullptr);
    game_variant = 0;
    for (const RomFileCrc& file : invaders_file_crcs) {
        SCOPED_TRACE(file.offset);
        const uint16_t byte = file.offset + 0x123;
        rom[byte] ^= 0x01;
        EXPECT_EQ(recognise_high_score_game(), nullptr) << "one bit of one file changed";
        rom[byte] ^= 0x01;
    }
    EXPECT_EQ(recognise_high_score_game(), &invaders);
}

TEST_F(HighScores, TheKeptScoreIsInRamForTheDrawingRightAfterTheResetCopy) {
    rom = invaders_like_image(rom);
    rom_image = rom.data();
    ASSERT_EQ(recognise_high_score_game(), &invaders);

    // Without a kept score the game draws its own, from ROM.
    ASSERT_TRUE(run_to(spin_at));
    EXPECT_EQ(ram[drawn_at - 0x2000], 0x00);
    EXPECT_EQ(ram[drawn_at + 1 - 0x2000], 0x00);

    ram.assign(work_ram_size, 0);
    const std::array<uint8_t, 2> kept = {0x50, 0x12};
    arm_high_score_watch(invaders, std::span<const uint8_t>(kept));
    ASSERT_TRUE(run_to(spin_at));
    EXPECT_EQ(ram[drawn_at - 0x2000], 0x50) << "the first drawing shows the kept score";
    EXPECT_EQ(ram[drawn_at + 1 - 0x2000], 0x12);
    EXPECT_EQ(ram[0x00F4], 0x50);
    EXPECT_EQ(ram[0x00F5], 0x12);
    for (uint16_t k = 0; k < 0x100; ++k) {
        if (k != 0xF4 && k != 0xF5) {
            ASSERT_EQ(ram[k], rom[0x1B00 + k]) << "the rest of the copy, at " << k;
        }
    }
    EXPECT_FALSE(high_score_watch_armed());
}

TEST_F(HighScores, WorkRamIsPublishedAgainOnceTheScoreIsIn) {
    rom = invaders_like_image(rom);
    rom_image = rom.data();
    const std::array<uint8_t, 2> kept = {0x50, 0x12};
    arm_high_score_watch(invaders, std::span<const uint8_t>(kept));
    // Until the copy has written 0x20F5 the page stays unpublished, so each of its
    // writes reaches the watch.
    ASSERT_TRUE(run_to(0x01EE));  // the copy's loop, first time round
    for (int k = 0; k < 200 * 6; ++k) ASSERT_TRUE(cpu_step());
    ASSERT_LT(live_regs.HL.word(), 0x20F5);
    EXPECT_EQ(memory_pages.write[0x2000 >> memory_page_bits], nullptr);
    EXPECT_TRUE(high_score_watch_armed());
    // Once it is in, the next write publishes the page, and work RAM is written in
    // place from then on, as without a watch.
    for (int k = 0; k < 10000 && live_regs.PC.word() != spin_at; ++k) ASSERT_TRUE(cpu_step());
    ASSERT_EQ(live_regs.PC.word(), spin_at);
    EXPECT_EQ(memory_pages.write[0x2000 >> memory_page_bits], work_ram);
    EXPECT_FALSE(high_score_watch_holds_page(0x2000));
}

// The demo as it is built: its signature names it, whatever else the build changed.
std::vector<uint8_t> demo_image() {
    std::vector<uint8_t> bytes = read_file(DEMO_IMAGE);
    bytes.resize(rom_image_size);
    return bytes;
}

TEST_F(HighScores, TheDemoIsKnownByItsSignature) {
    rom = demo_image();
    rom_image = rom.data();
    EXPECT_EQ(recognise_high_score_game(), &boglight);
    EXPECT_STREQ(boglight.name, "boglight");
    // Player 1's score: where the ROM says, among the game's data after the high score.
    const auto player = player_score_address(boglight);
    ASSERT_TRUE(player);
    EXPECT_GE(*player, 0x2002);
    EXPECT_LT(*player, 0x2100);
    EXPECT_EQ(player_score_address(invaders), 0x20F8);
    rom[0x00FD + 1] = 0x24;  // a pointer into video RAM is none
    EXPECT_EQ(player_score_address(boglight), std::nullopt);
    rom[0x00FD + 1] = 0x20;
    rom[0x00F0 + 11] ^= 0x01;  // the high score's address, as the build placed it
    EXPECT_EQ(recognise_high_score_game(), nullptr);
    rom[0x00F0 + 11] ^= 0x01;
    rom[0x00F0] = 'b';
    EXPECT_EQ(recognise_high_score_game(), nullptr);
}

// The demo's start-up with and without a kept score: RAM ends the same but for
// the score and its drawing, so putting it in harms nothing the game set up.
TEST_F(HighScores, TheDemoStartsWithTheKeptScoreAndNothingElseChanged) {
    rom = demo_image();
    rom_image = rom.data();
    ASSERT_EQ(recognise_high_score_game(), &boglight);
    // Up to the main program's wait for its first interrupt: its HALT.
    const auto start_up = [] {
        CpuRegisters regs;
        cpu_reset(regs);
        cpu_start(regs);
        for (int k = 0; k < 2000000 && !(live_regs.IFF & HALTED); ++k)
            if (!cpu_step()) return false;
        return (live_regs.IFF & HALTED) != 0;
    };
    for (auto& b : ram) b = 0xA5;  // what the host's RAM held makes no difference
    ASSERT_TRUE(start_up());
    const std::vector<uint8_t> own = ram;
    EXPECT_EQ(own[0], 0x00);
    EXPECT_EQ(own[1], 0x00);

    for (auto& b : ram) b = 0xA5;
    const std::array<uint8_t, 2> kept = {0x50, 0x12};
    arm_high_score_watch(boglight, std::span<const uint8_t>(kept));
    ASSERT_TRUE(start_up());
    EXPECT_EQ(ram[0], 0x50);
    EXPECT_EQ(ram[1], 0x12);
    std::vector<size_t> differ;
    for (size_t k = 0; k < ram.size(); ++k)
        if (ram[k] != own[k]) differ.push_back(k);
    // The score's two bytes, and in video RAM the columns of its four digits
    // (from column 94, byte row 29) where 1250's glyphs differ from 0000's.
    for (size_t k : differ) {
        if (k < 2) continue;
        const size_t video = k + 0x2000 - 0x2400;
        ASSERT_GE(k + 0x2000, 0x2400u) << "work RAM differs at " << k;
        EXPECT_EQ(video % 32, 29u) << "video RAM differs at " << k;
        EXPECT_GE(video / 32, 94u);
        EXPECT_LT(video / 32, 94u + 4 * 6);
    }
    EXPECT_GT(differ.size(), 2u) << "the drawing shows the kept score";
}

TEST(HighScoreBytes, BcdIsTwoDecimalDigitsAByte) {
    for (unsigned b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        const bool digits = hex[0] >= '0' && hex[0] <= '9' && hex[1] >= '0' && hex[1] <= '9';
        EXPECT_EQ(high_score_is_bcd({&byte, 1}), digits) << b;
    }
}

TEST(HighScoreBytes, TheHighByteCountsFirst) {
    struct Case {
        std::array<uint8_t, 2> a, b;
        bool above;
    };
    const Case cases[] = {
        {{0x50, 0x12}, {0x49, 0x12}, true},   // 1250 > 1249
        {{0x00, 0x13}, {0x99, 0x12}, true},   // 1300 > 1299
        {{0x99, 0x12}, {0x00, 0x13}, false},
        {{0x50, 0x12}, {0x50, 0x12}, false},  // equal is no rise
        {{0x01, 0x00}, {0x00, 0x00}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(high_score_above(c.a, c.b), c.above)
            << std::hex << int(c.a[1]) << int(c.a[0]) << " vs " << int(c.b[1]) << int(c.b[0]);
}

}  // namespace
