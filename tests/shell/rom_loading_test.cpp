#include "shell/startup/rom_loading.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/board_hooks.h"
#include "non_regular_files.h"
#include "scratch_dir.h"
#include "shell/startup/rom_sets.h"

namespace {

// Each file's bytes carry its place in the set, so any byte of rom_image tells
// which file (if any) put it there: 0x10 * (index + 1) + position % 16.
std::vector<unsigned char> file_bytes(size_t index, size_t length) {
    std::vector<unsigned char> bytes(length);
    for (size_t k = 0; k < length; ++k)
        bytes[k] = static_cast<unsigned char>(0x10 * (index + 1) + k % 16);
    return bytes;
}

void lay_out(uint8_t variant, size_t skip = SIZE_MAX) {
    const auto files = rom_sets[variant].files;
    for (size_t i = 0; i < files.size(); ++i)
        if (i != skip)
            write_file(files[i].path, file_bytes(i, files[i].length));
}

class RomLoading : public ::testing::Test {
protected:
    ScratchDir dir;
    void TearDown() override {
        std::free(rom_image);
        rom_image = nullptr;
    }
    // True when the file's stretch of rom_image holds exactly its bytes.
    bool holds(uint8_t variant, size_t index) const {
        const RomFile& f = rom_sets[variant].files[index];
        const auto expected = file_bytes(index, f.length);
        return std::equal(expected.begin(), expected.end(), rom_image + f.offset);
    }
    bool zero(size_t from, size_t to) const {
        for (size_t a = from; a < to; ++a)
            if (rom_image[a] != 0)
                return false;
        return true;
    }
};

TEST_F(RomLoading, EverySetFillsItsStretchesAndNothingElse) {
    // Which address ranges each set covers; the rest of the buffer stays zero.
    const std::vector<std::pair<size_t, size_t>> covered[] = {
        {{0x0000, 0x2000}},
        {{0x0000, 0x2000}, {0x4000, 0x4800}},
        {{0x0000, 0x2000}},
        {{0x0000, 0x2000}},
        {{0x0000, 0x1000}, {0x4000, 0x4C00}},
    };
    for (uint8_t variant = 0; variant < 5; ++variant) {
        SCOPED_TRACE(rom_sets[variant].name);
        lay_out(variant);
        ASSERT_TRUE(load_rom_set(variant));
        for (size_t i = 0; i < rom_sets[variant].files.size(); ++i)
            EXPECT_TRUE(holds(variant, i)) << "file " << i;
        size_t at = 0;
        for (auto [from, to] : covered[variant]) {
            EXPECT_TRUE(zero(at, from));
            at = to;
        }
        EXPECT_TRUE(zero(at, rom_image_size));
        // Saved states name the image by the CRC-32 of the whole buffer.
        EXPECT_EQ(rom_image_crc, crc32(0L, rom_image, rom_image_size));
        TearDown();
    }
}

TEST_F(RomLoading, TheExactPathsAreUsed) {
    const char* expected[] = {"./einv/einv.h", "./einv/einv.g", "./einv/einv.f", "./einv/einv.e"};
    for (const char* path : expected)
        write_file(path, {0xAA});
    EXPECT_TRUE(load_rom_set(3));
    TearDown();
    std::filesystem::rename("einv/einv.f", "einv/einv.F");
    EXPECT_FALSE(load_rom_set(3));
}

TEST_F(RomLoading, StopsAtTheFirstMissingFile) {
    // cosmicmo.3 missing: files 1 and 2 are read, 4 to 7 never are.
    lay_out(4, 2);
    EXPECT_FALSE(load_rom_set(4));
    EXPECT_TRUE(holds(4, 0));
    EXPECT_TRUE(holds(4, 1));
    EXPECT_TRUE(zero(0x0800, rom_image_size));
}

TEST_F(RomLoading, LastFileMissing) {
    lay_out(1, 4);  // invdelux.d
    EXPECT_FALSE(load_rom_set(1));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(holds(1, i));
    EXPECT_TRUE(zero(0x4000, rom_image_size));
}

TEST_F(RomLoading, ShortEmptyAndLongFiles) {
    lay_out(0);
    write_file("./invaders/invaders.g", file_bytes(1, 0x100));   // short
    write_file("./invaders/invaders.f", {});                    // empty
    write_file("./invaders/invaders.h", file_bytes(0, 0x900));  // 0x100 too long
    ASSERT_TRUE(load_rom_set(0));
    EXPECT_TRUE(holds(0, 0));  // only its first 0x800 bytes
    const auto g = file_bytes(1, 0x100);
    EXPECT_TRUE(std::equal(g.begin(), g.end(), rom_image + 0x0800));  // not spilled over by h
    EXPECT_TRUE(zero(0x0900, 0x1800));                                // g's tail and all of f
    EXPECT_TRUE(holds(0, 3));
}

TEST_F(RomLoading, PathsAreRelativeToTheCurrentDirectory) {
    lay_out(0);
    std::filesystem::create_directory("elsewhere");
    std::filesystem::current_path("elsewhere");
    EXPECT_FALSE(load_rom_set(0));
    TearDown();
    std::filesystem::current_path("..");
    EXPECT_TRUE(load_rom_set(0));
}

TEST_F(RomLoading, VariantOutOfRangeAllocatesAndFails) {
    lay_out(0);
    EXPECT_FALSE(load_rom_set(5));
    EXPECT_NE(rom_image, nullptr);
}

TEST_F(RomLoading, LoadRomFileGuardsItsStretch) {
    write_file("f", file_bytes(0, 16));
    EXPECT_FALSE(load_rom_file("f", 0, 16));  // no buffer yet
    rom_image = static_cast<uint8_t*>(std::calloc(rom_image_size, 1));
    EXPECT_FALSE(load_rom_file("missing", 0, 16));
    EXPECT_FALSE(load_rom_file("f", 0x4FF8, 16));  // would pass the end
    EXPECT_TRUE(zero(0, rom_image_size));
    EXPECT_TRUE(load_rom_file("f", 0x4FF0, 16));
    EXPECT_EQ(rom_image[0x4FFF], 0x10 + 15);
}

// Anything but a regular file is a file that cannot be opened, and a FIFO with no
// writer is not waited on (a blocking open would hang this test). The ROM buffer
// is left untouched.
TEST_F(RomLoading, SpecialFilesCannotBeOpened) {
    rom_image = static_cast<uint8_t*>(std::calloc(rom_image_size, 1));
    const SpecialFiles special("");
    for (const std::string& path : special.paths) {
        EXPECT_FALSE(load_rom_file(path.c_str(), 0, 16)) << path;
        EXPECT_TRUE(zero(0, rom_image_size)) << path;
    }

    write_file("regular", file_bytes(0, 16));
    std::filesystem::create_symlink("regular", "link-to-regular");
    EXPECT_TRUE(load_rom_file("link-to-regular", 0, 16));
    EXPECT_EQ(rom_image[15], 0x10 + 15);
}

}  // namespace
