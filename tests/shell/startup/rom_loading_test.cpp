#include "shell/startup/rom_loading.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "as_nobody.h"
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
        ASSERT_TRUE(load_rom_set(variant).loaded);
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
    EXPECT_TRUE(load_rom_set(3).loaded);
    TearDown();
    std::filesystem::rename("einv/einv.f", "einv/einv.F");
    EXPECT_FALSE(load_rom_set(3).loaded);
}

TEST_F(RomLoading, StopsAtTheFirstMissingFile) {
    // cosmicmo.3 missing: files 1 and 2 are read, 4 to 7 never are.
    lay_out(4, 2);
    EXPECT_FALSE(load_rom_set(4).loaded);
    EXPECT_TRUE(holds(4, 0));
    EXPECT_TRUE(holds(4, 1));
    EXPECT_TRUE(zero(0x0800, rom_image_size));
}

TEST_F(RomLoading, LastFileMissing) {
    lay_out(1, 4);  // invdelux.d
    EXPECT_FALSE(load_rom_set(1).loaded);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(holds(1, i));
    EXPECT_TRUE(zero(0x4000, rom_image_size));
}

TEST_F(RomLoading, ShortEmptyAndLongFiles) {
    lay_out(0);
    write_file("./invaders/invaders.g", file_bytes(1, 0x100));   // short
    write_file("./invaders/invaders.f", {});                    // empty
    write_file("./invaders/invaders.h", file_bytes(0, 0x900));  // 0x100 too long
    ASSERT_TRUE(load_rom_set(0).loaded);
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
    EXPECT_FALSE(load_rom_set(0).loaded);
    TearDown();
    std::filesystem::current_path("..");
    EXPECT_TRUE(load_rom_set(0).loaded);
}

TEST_F(RomLoading, VariantOutOfRangeAllocatesAndFails) {
    lay_out(0);
    EXPECT_FALSE(load_rom_set(5).loaded);
    EXPECT_NE(rom_image, nullptr);
}

TEST_F(RomLoading, LoadRomFileGuardsItsStretch) {
    write_file("f", file_bytes(0, 16));
    EXPECT_FALSE(load_rom_file("f", 0, 16).loaded);  // no buffer yet
    rom_image = static_cast<uint8_t*>(std::calloc(rom_image_size, 1));
    EXPECT_FALSE(load_rom_file("missing", 0, 16).loaded);
    EXPECT_FALSE(load_rom_file("f", 0x4FF8, 16).loaded);  // would pass the end
    EXPECT_TRUE(zero(0, rom_image_size));
    EXPECT_TRUE(load_rom_file("f", 0x4FF0, 16).loaded);
    EXPECT_EQ(rom_image[0x4FFF], 0x10 + 15);
}

// Anything but a regular file is a file that cannot be opened, and a FIFO with no
// writer is not waited on (a blocking open would hang this test). The ROM buffer
// is left untouched.
TEST_F(RomLoading, SpecialFilesCannotBeOpened) {
    rom_image = static_cast<uint8_t*>(std::calloc(rom_image_size, 1));
    const SpecialFiles special("");
    for (const std::string& path : special.paths) {
        EXPECT_FALSE(load_rom_file(path.c_str(), 0, 16).loaded) << path;
        EXPECT_TRUE(zero(0, rom_image_size)) << path;
    }

    write_file("regular", file_bytes(0, 16));
    std::filesystem::create_symlink("regular", "link-to-regular");
    EXPECT_TRUE(load_rom_file("link-to-regular", 0, 16).loaded);
    EXPECT_EQ(rom_image[15], 0x10 + 15);
}

// load_rom_set(variant) as a user who is not root: the failure line, or "loaded".
std::string load_as_nobody(uint8_t variant) {
    return as_nobody([variant] {
        const RomSetLoad load = load_rom_set(variant);
        std::free(rom_image);
        rom_image = nullptr;
        return load.loaded ? std::string("loaded") : load.failure;
    });
}

// Each way a file of the set can fail names that file (as the player knows it,
// without "./") and the reason; the files before it were read, no warning is
// left over from them.
TEST_F(RomLoading, AFailureNamesTheFileAndTheReason) {
    const struct {
        const char* what;
        std::function<void()> make;  // puts something in place of invaders.e
        std::string failure;
    } cases[] = {
        {"missing", [] { std::filesystem::remove("invaders/invaders.e"); }, "invaders/invaders.e: no such file"},
        {"a directory", [] { std::filesystem::create_directory("invaders/invaders.e"); },
         "invaders/invaders.e: a directory"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("invaders/invaders.e", 0600), 0); }, "invaders/invaders.e: a FIFO"},
        {"a device", [] { std::filesystem::create_symlink("/dev/zero", "invaders/invaders.e"); },
         "invaders/invaders.e: a device"},
        {"a symlink to nowhere", [] { std::filesystem::create_symlink("nowhere", "invaders/invaders.e"); },
         "invaders/invaders.e: no such file"},
        {"a symlink loop", [] { std::filesystem::create_symlink("invaders.e", "invaders/invaders.e"); },
         "invaders/invaders.e: a symlink loop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("invaders");
        lay_out(0, 3);
        write_file("invaders/invaders.h", {});  // a short file before the failure: no warning
        c.make();
        const RomSetLoad load = load_rom_set(0);
        EXPECT_FALSE(load.loaded);
        EXPECT_EQ(load.failure, c.failure);
        EXPECT_TRUE(load.warnings.empty());
        EXPECT_TRUE(holds(0, 2)) << "the files before it are read";
        TearDown();
    }
}

TEST_F(RomLoading, AFailureOfThePathOrThePermissionsIsNamed) {
    // The set's directory is a file.
    write_file("invaders", {1});
    RomSetLoad load = load_rom_set(0);
    EXPECT_EQ(load.failure, "invaders/invaders.h: a part of its path is not a directory");
    TearDown();

    // A file its reader may not read, in directories anyone may enter.
    std::filesystem::remove("invaders");
    lay_out(0);
    namespace fs = std::filesystem;
    fs::permissions(dir.path, fs::perms::others_exec, fs::perm_options::add);
    fs::permissions("invaders", fs::perms::others_exec, fs::perm_options::add);
    fs::permissions("invaders/invaders.g", fs::perms::none);
    EXPECT_EQ(load_as_nobody(0), "invaders/invaders.g: permission denied");
    for (const char* f : {"invaders/invaders.h", "invaders/invaders.g", "invaders/invaders.f", "invaders/invaders.e"})
        fs::permissions(f, fs::perms::owner_read | fs::perms::others_read);
    EXPECT_EQ(load_as_nobody(0), "loaded") << "the same set, once it may be read";

    load = load_rom_set(5);
    EXPECT_EQ(load.failure, "no ROM set 5");
}

// A file of the wrong size loads, and says so in one line: how long it is, how
// long it should be, and what that means for the stretch.
TEST_F(RomLoading, AFileOfTheWrongSizeLoadsWithAWarning) {
    const std::string where_h = "invaders/invaders.h: ";
    const struct {
        uint8_t variant;
        size_t index;
        size_t size;
        std::string warning;  // empty: none
    } cases[] = {
        {0, 0, 0, where_h + "0 bytes where 2048 are expected; the rest reads as 0"},
        {0, 0, 1, where_h + "1 byte where 2048 are expected; the rest reads as 0"},
        {0, 0, 2047, where_h + "2047 bytes where 2048 are expected; the rest reads as 0"},
        {0, 0, 2048, ""},
        {0, 0, 2049, where_h + "2049 bytes where 2048 are expected; only the first 2048 are read"},
        {0, 1, 4096, "invaders/invaders.g: 4096 bytes where 2048 are expected; only the first 2048 are read"},
        {4, 6, 2048, "cosmicmo/cosmicmo.7: 2048 bytes where 1024 are expected; only the first 1024 are read"},
        {4, 6, 1024, ""},
        {1, 4, 1000, "invdelux/invdelux.d: 1000 bytes where 2048 are expected; the rest reads as 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rom_sets[c.variant].files[c.index].path + std::string(" of ") + std::to_string(c.size));
        lay_out(c.variant);
        write_file(rom_sets[c.variant].files[c.index].path, file_bytes(c.index, c.size));
        const RomSetLoad load = load_rom_set(c.variant);
        EXPECT_TRUE(load.loaded);
        EXPECT_EQ(load.failure, "");
        EXPECT_EQ(load.warnings, c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning});
        TearDown();
    }

    // One line a file, in load order.
    lay_out(0);
    write_file("invaders/invaders.f", {});
    write_file("invaders/invaders.g", file_bytes(1, 3000));
    const RomSetLoad load = load_rom_set(0);
    EXPECT_EQ(load.warnings,
              (std::vector<std::string>{"invaders/invaders.g: 3000 bytes where 2048 are expected; only the first 2048 are read",
                                        "invaders/invaders.f: 0 bytes where 2048 are expected; the rest reads as 0"}));
}

}  // namespace
