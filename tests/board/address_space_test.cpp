// Memory map and video drawing, read back from the board's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "board/board_hooks.h"
#include "board/picture.h"
#include "board_fixture.h"
#include "cpu/cpu.h"

namespace {

// What a reader of the map expects, written from the map table alone.
uint8_t expected_read(uint32_t addr, const std::vector<uint8_t>& ram) {
    if (addr < 0x2000 || (addr >= 0x4000 && addr < 0x5000)) return rom_pattern(addr);
    if (addr < 0x4000) return ram[addr - 0x2000];
    return 0;
}

int pixels_not(int colour) {
    int count = 0;
    for (const auto& row : picture)
        for (const uint8_t pixel : row) count += pixel != colour;
    return count;
}

void fill_picture(uint8_t colour) {
    for (auto& row : picture)
        for (uint8_t& pixel : row) pixel = colour;
}

// Band colour of a set pixel by picture row: green bottom, red stripe near the top.
int row_colour(int y) {
    if (y >= 192) return 2;
    if (y >= 64) return 15;
    if (y >= 32) return 4;
    return 15;
}

using MemoryMap = BoardTest;
using Video = BoardTest;

TEST_F(MemoryMap, EveryAddressReadsFromItsOwnRangeOnly) {
    for (uint32_t a = 0x2000; a < 0x4000; ++a) {
        mem_write(static_cast<uint16_t>(a), static_cast<uint8_t>(a ^ (a >> 8) ^ 0xA5));
    }
    std::vector<uint8_t> model(work_ram_size);
    for (uint32_t a = 0x2000; a < 0x4000; ++a) model[a - 0x2000] = static_cast<uint8_t>(a ^ (a >> 8) ^ 0xA5);
    EXPECT_EQ(ram, model);
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        ASSERT_EQ(mem_read(static_cast<uint16_t>(a)), expected_read(a, model)) << std::hex << "at 0x" << a;
    }
}

TEST_F(MemoryMap, WritesOutsideRamChangeNothing) {
    const std::vector<uint8_t> rom_before = rom;
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        if (a >= 0x2000 && a < 0x4000) continue;
        mem_write(static_cast<uint16_t>(a), 0xFF);
    }
    EXPECT_EQ(rom, rom_before);
    EXPECT_EQ(ram, std::vector<uint8_t>(work_ram_size, 0));
    EXPECT_EQ(mem_read(0x1000), rom_pattern(0x1000));
    EXPECT_EQ(mem_read(0x4000), rom_pattern(0x4000));
    EXPECT_EQ(mem_read(0x5000), 0);
    EXPECT_EQ(mem_read(0xFFFF), 0);
    EXPECT_EQ(pixels_not(0), 0);
}

TEST_F(MemoryMap, PlainWorkRamIsStoredButNeverDrawn) {
    for (uint32_t a = 0x2000; a < 0x2400; ++a) mem_write(static_cast<uint16_t>(a), 0xFF);
    EXPECT_EQ(mem_read(0x2000), 0xFF);
    EXPECT_EQ(mem_read(0x23FF), 0xFF);
    EXPECT_EQ(mem_read(0x2400), 0x00);
    EXPECT_EQ(pixels_not(0), 0);
}

// The core reaches the map through the pages the hooks publish: every range must
// read and write as through the hooks, and every video write must still draw.
TEST_F(MemoryMap, TheCoreSeesEveryRangeAsTheHooksDo) {
    const std::vector<uint8_t> program = {
        0x3A, 0x00, 0x10, 0x32, 0x00, 0x20,  // LD A,(1000h); LD (2000h),A    ROM
        0x3A, 0x21, 0x43, 0x32, 0x01, 0x20,  // LD A,(4321h); LD (2001h),A    ROM
        0x3A, 0x00, 0x50, 0x32, 0x02, 0x20,  // LD A,(5000h); LD (2002h),A    nothing: 0
        0x3E, 0x77,                          // LD A,77h
        0x32, 0x00, 0x10, 0x32, 0x21, 0x43,  // LD (1000h),A; LD (4321h),A    ROM: lost
        0x32, 0x00, 0x60,                    // LD (6000h),A                   nothing: lost
        0x3A, 0x00, 0x60, 0x32, 0x03, 0x20,  // LD A,(6000h); LD (2003h),A    still 0
        0x3E, 0xFF, 0x32, 0x00, 0x24,        // LD A,0FFh; LD (2400h),A        drawn
        0xAF, 0x32, 0x00, 0x24,              // XOR A; LD (2400h),A            drawn again
        0x3E, 0xFF, 0x32, 0x18, 0x25,        // LD A,0FFh; LD (2518h),A        drawn
        0x3A, 0x18, 0x25, 0x32, 0x04, 0x20,  // LD A,(2518h); LD (2004h),A    read back
        0x18, 0xFE,                          // JR $
    };
    std::copy(program.begin(), program.end(), rom.begin());
    const std::vector<uint8_t> rom_before = rom;
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(cpu_step());

    EXPECT_EQ(ram[0], rom_pattern(0x1000));
    EXPECT_EQ(ram[1], rom_pattern(0x4321));
    EXPECT_EQ(ram[2], 0);
    EXPECT_EQ(ram[3], 0);
    EXPECT_EQ(ram[4], 0xFF);
    EXPECT_EQ(rom, rom_before);
    for (int y = 248; y < 256; ++y) EXPECT_EQ(picture[y][0], 0) << "row " << y << ": the second write drew too";
    for (int y = 56; y < 64; ++y) EXPECT_EQ(picture[y][8], 4) << "row " << y;
    EXPECT_EQ(pixels_not(0), 8);
}

struct VideoCase {
    uint16_t addr;
    uint8_t before;  // written first
    uint8_t value;
    int x;
    int top_row;                 // the byte covers top_row..top_row + 7
    std::array<int, 8> colours;  // top_row first
};

TEST_F(Video, ByteLandsInItsColumnRowsAndBand) {
    const VideoCase cases[] = {
        {0x2400, 0x00, 0xFF, 0, 248, {2, 2, 2, 2, 2, 2, 2, 2}},
        {0x2400, 0xFF, 0x00, 0, 248, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0x241F, 0xFF, 0x01, 0, 0, {0, 0, 0, 0, 0, 0, 0, 15}},
        {0x3FE0, 0xFF, 0x80, 223, 248, {2, 0, 0, 0, 0, 0, 0, 0}},
        {0x2518, 0x00, 0xFF, 8, 56, {4, 4, 4, 4, 4, 4, 4, 4}},
        {0x2408, 0x00, 0x81, 0, 184, {15, 0, 0, 0, 0, 0, 0, 15}},
        {0x241B, 0x00, 0x0F, 0, 32, {0, 0, 0, 0, 4, 4, 4, 4}},
        {0x3FFF, 0x00, 0xFF, 223, 0, {15, 15, 15, 15, 15, 15, 15, 15}},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "write 0x" << int(c.value) << " at 0x" << c.addr);
        clear_picture();
        mem_write(c.addr, c.before);
        mem_write(c.addr, c.value);
        int lit = 0;
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(picture[c.top_row + k][c.x], c.colours[k]) << "row " << std::dec << c.top_row + k;
            lit += c.colours[k] != 0;
        }
        EXPECT_EQ(pixels_not(0), lit) << "pixels drawn outside the byte's eight";
        EXPECT_EQ(mem_read(c.addr), c.value);
    }
}

TEST_F(Video, SameValueIsDrawnAgain) {
    mem_write(0x2A00, 0x5A);
    const int x = (0x2A00 - 0x2400) / 32;
    for (int y = 248; y < 256; ++y) picture[y][x] = 9;
    mem_write(0x2A00, 0x5A);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(picture[255 - j][x], (0x5A >> j) & 1 ? 2 : 0) << "bit " << j;
}

TEST_F(Video, ChangesAreTheBoundsOfWhatTheWritesAltered) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint8_t>> writes;  // after a clear picture
        PictureRect changed;
    };
    const Case cases[] = {
        {"nothing written", {}, {}},
        {"one byte, bottom of column 0", {{0x2400, 0x01}}, {0, 248, 1, 256}},
        {"one byte, top of column 223", {{0x3FFF, 0x80}}, {223, 0, 224, 8}},
        {"the value already shown", {{0x2400, 0x00}, {0x3FFF, 0x00}}, {}},
        {"two far apart", {{0x2400 + 5 * 32 + 3, 0xFF}, {0x2400 + 100 * 32 + 20, 0x10}}, {5, 88, 101, 232}},
        {"a byte and its undoing count", {{0x2A00, 0x5A}, {0x2A00, 0x00}}, {48, 248, 49, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_picture();
        for (const auto& [addr, value] : c.writes) mem_write(addr, value);
        const PictureRect got = take_changes();
        EXPECT_EQ(got.empty(), c.changed.empty());
        if (!c.changed.empty()) {
            EXPECT_EQ(got, c.changed) << got.x0 << "," << got.y0 << " - " << got.x1 << "," << got.y1;
        }
        EXPECT_TRUE(take_changes().empty()) << "a take empties the changes";
    }
    mark_all_changed();
    EXPECT_EQ(take_changes(), (PictureRect{0, 0, 224, 256}));
}

// Every video address written with a pattern that differs from byte to byte and
// bit to bit; every pixel of the 224x256 picture checked against a model built
// from picture coordinates, so no pixel is left undrawn and no byte is lost.
TEST_F(Video, FullSweepDrawsEveryPixelInPlace) {
    auto pattern = [](uint32_t a) { return static_cast<uint8_t>(a * 37 + (a >> 5) * 11 + 3); };
    fill_picture(7);
    for (uint32_t a = 0x2400; a < 0x4000; ++a) mem_write(static_cast<uint16_t>(a), pattern(a));

    int wrong = 0;
    for (int x = 0; x < picture_width; ++x) {
        for (int y = 0; y < picture_height; ++y) {
            const int from_bottom = 255 - y;
            const uint32_t addr = 0x2400 + x * 32 + from_bottom / 8;
            const int expected = (pattern(addr) >> (from_bottom % 8)) & 1 ? row_colour(y) : 0;
            if (picture[y][x] != expected && ++wrong <= 10) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(picture[y][x])
                              << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    for (uint32_t a = 0x2400; a < 0x4000; ++a) ASSERT_EQ(ram[a - 0x2000], pattern(a));
}

}  // namespace
