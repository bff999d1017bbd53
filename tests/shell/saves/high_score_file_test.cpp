// The kept high score's file: where it is, what a read keeps and what it refuses
// (and why, in the words the player is shown), and what a write leaves.
#include "shell/saves/high_score_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "env_setting.h"
#include "non_regular_files.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct HighScoreFiles : ::testing::Test {
    ScratchDir scratch;
    EnvSetting data_home{"XDG_DATA_HOME", (scratch.path / "data").c_str()};
    fs::path file = scratch.path / "data" / "vexmoor" / "boglight.hi";
};

TEST_F(HighScoreFiles, TheFileIsNamedForTheGameInTheDataHome) {
    EXPECT_EQ(high_score_path("boglight"), file);
    {
        EnvSetting home{"HOME", "/home/player"};
        EnvSetting unset{"XDG_DATA_HOME", nullptr};
        EXPECT_EQ(high_score_path("invaders"), fs::path("/home/player/.local/share/vexmoor/invaders.hi"));
        EnvSetting relative{"XDG_DATA_HOME", "data"};  // not absolute: ignored, as the conventions say
        EXPECT_EQ(high_score_path("invaders"), fs::path("/home/player/.local/share/vexmoor/invaders.hi"));
    }
    EnvSetting no_home{"HOME", nullptr};
    EnvSetting unset{"XDG_DATA_HOME", nullptr};
    EXPECT_EQ(high_score_path("invaders"), std::nullopt);
}

TEST_F(HighScoreFiles, AWrittenScoreReadsBackAsItsBytesAlone) {
    EXPECT_EQ(read_high_score(file, 2).verdict, HighScoreVerdict::missing);
    const std::vector<uint8_t> score = {0x50, 0x12};
    const SaveResult saved = write_high_score(file, score);
    ASSERT_TRUE(saved.saved) << saved.reason;
    EXPECT_EQ(read_file(file), std::vector<unsigned char>({0x50, 0x12})) << "1250, low byte first, nothing else";
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all)
        << "the directory made private";
    const KeptHighScore kept = read_high_score(file, 2);
    EXPECT_EQ(kept.verdict, HighScoreVerdict::kept);
    EXPECT_EQ(kept.bytes, score);

    ASSERT_TRUE(write_high_score(file, std::vector<uint8_t>{0x00, 0x13}).saved);
    EXPECT_EQ(read_file(file), std::vector<unsigned char>({0x00, 0x13})) << "replaced";
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<fs::path>{"boglight.hi"}) << "no temporary file left";
}

TEST_F(HighScoreFiles, FilesThatHoldNoScoreAreRefusedWithTheReason) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::string why;
    };
    const Case cases[] = {
        {{}, "0 bytes where 2 are expected"},
        {{0x50}, "1 byte where 2 are expected"},
        {{0x50, 0x12, 0x00}, "3 bytes where 2 are expected"},
        {{0x5A, 0x12}, "byte 1 is 0x5A, not two decimal digits"},
        {{0xA0, 0x12}, "byte 1 is 0xA0, not two decimal digits"},
        {{0x50, 0x1F}, "byte 2 is 0x1F, not two decimal digits"},
        {{0x99, 0xFF}, "byte 2 is 0xFF, not two decimal digits"},
    };
    for (const Case& c : cases) {
        write_file(file, c.bytes);
        const KeptHighScore kept = read_high_score(file, 2);
        EXPECT_EQ(kept.verdict, HighScoreVerdict::refused) << c.why;
        EXPECT_EQ(kept.why, c.why);
        EXPECT_TRUE(kept.bytes.empty());
    }
    write_file(file, {0x99, 0x99});
    EXPECT_EQ(read_high_score(file, 2).verdict, HighScoreVerdict::kept) << "9999 is a score";
}

TEST_F(HighScoreFiles, AnythingButARegularFileIsRefused) {
    fs::create_directories(file.parent_path());
    const SpecialFiles special((file.parent_path() / "boglight.hi.").string());
    for (const std::string& path : special.paths) {
        const KeptHighScore kept = read_high_score(path, 2);
        EXPECT_EQ(kept.verdict, HighScoreVerdict::refused) << path;
        EXPECT_EQ(kept.why, "not a regular file") << path;
    }
}

TEST_F(HighScoreFiles, AWriteThatCannotMakeTheDirectorySaysWhy) {
    write_file(scratch.path / "data", {0x00});  // a file where the data home should be
    const SaveResult saved = write_high_score(file, std::vector<uint8_t>{0x50, 0x12});
    EXPECT_FALSE(saved.saved);
    EXPECT_STREQ(saved.reason, "not a directory");
}

}  // namespace
