// The kept high score's file: where it is, what a read keeps and what it refuses
// (and why, in the words the player is shown), and what a write leaves.
#include "shell/saves/high_score_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

TEST_F(HighScoreFiles, AnythingButARegularFileCannotBeKept) {
    fs::create_directories(file.parent_path());
    const SpecialFiles special((file.parent_path() / "boglight.hi.").string());
    for (const std::string& path : special.paths) {
        const KeptHighScore kept = read_high_score(path, 2);
        EXPECT_EQ(kept.verdict, HighScoreVerdict::not_a_file) << path;
        EXPECT_EQ(kept.why, path.ends_with("directory") ? "a directory is in the way" : "not a regular file")
            << path;
    }
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Another run may have kept a higher score since this one read the file: a write
// reads it again and leaves a higher or equal score as it is; a file that holds
// no score is replaced by any.
TEST_F(HighScoreFiles, AWriteNeverLowersTheFile) {
    const struct {
        const char* what;
        std::vector<unsigned char> there;
        std::vector<uint8_t> written;
        std::vector<unsigned char> after;
    } cases[] = {
        {"higher", {0x50, 0x12}, {0x00, 0x13}, {0x00, 0x13}},
        {"lower", {0x00, 0x13}, {0x50, 0x12}, {0x00, 0x13}},
        {"lower in its low byte", {0x60, 0x12}, {0x50, 0x12}, {0x60, 0x12}},
        {"the same", {0x50, 0x12}, {0x50, 0x12}, {0x50, 0x12}},
        {"over a damaged file", {0x5A, 0x99}, {0x10, 0x00}, {0x10, 0x00}},
        {"over a file of another size", {0x99, 0x99, 0x99}, {0x10, 0x00}, {0x10, 0x00}},
    };
    for (const auto& c : cases) {
        write_file(file, c.there);
        const SaveResult saved = write_high_score(file, c.written);
        EXPECT_TRUE(saved.saved) << c.what << ": " << saved.reason;
        EXPECT_EQ(read_file(file), c.after) << c.what;
        EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"boglight.hi"})
            << c.what << ": neither a temporary file nor the lock left";
    }
}

// While another run holds the lock (here this test, through a descriptor of its
// own: flock locks are per open file), a write waits; it then reads what that
// run kept.
TEST_F(HighScoreFiles, AWriteWaitsForTheLockAndReadsWhatItsHolderKept) {
    write_file(file, {0x00, 0x05});
    const fs::path lock_path = file.parent_path() / ".boglight.hi.lock";
    const int held = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    SaveResult saved;
    std::thread writer([&] { saved = write_high_score(file, std::vector<uint8_t>{0x00, 0x10}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read_file(file), std::vector<unsigned char>({0x00, 0x05})) << "nothing written under another's lock";
    write_file(file, {0x00, 0x20});  // the other run keeps 2000, then lets go as a writer does
    unlink(lock_path.c_str());
    close(held);
    writer.join();
    EXPECT_TRUE(saved.saved) << saved.reason;
    EXPECT_EQ(read_file(file), std::vector<unsigned char>({0x00, 0x20})) << "the other run's higher score stays";
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"boglight.hi"});
}

// The player keeps the file in a synced folder through a link: the write replaces
// the file the link leads to, and the temporary file and the lock go beside it.
TEST_F(HighScoreFiles, AWriteThroughALinkReplacesItsTargetAndKeepsTheLink) {
    const fs::path synced = scratch.path / "synced";
    fs::create_directories(synced);
    fs::create_directories(file.parent_path());
    fs::create_symlink("../../synced/boglight.hi", file);
    EXPECT_EQ(read_high_score(file, 2).verdict, HighScoreVerdict::missing);
    ASSERT_TRUE(write_high_score(file, std::vector<uint8_t>{0x50, 0x12}).saved);
    ASSERT_TRUE(write_high_score(file, std::vector<uint8_t>{0x00, 0x13}).saved);
    EXPECT_EQ(fs::read_symlink(file), fs::path("../../synced/boglight.hi")) << "the link stays";
    EXPECT_EQ(read_file(synced / "boglight.hi"), std::vector<unsigned char>({0x00, 0x13}));
    EXPECT_EQ(read_high_score(file, 2).bytes, std::vector<uint8_t>({0x00, 0x13}));
    EXPECT_EQ(names_in(synced), std::vector<std::string>{"boglight.hi"});
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"boglight.hi"});
}

// Nothing is written through a link at the lock's name: the write is refused and
// what the link leads to is never made.
TEST_F(HighScoreFiles, ALinkAtTheLocksNameIsNeverWrittenThrough) {
    fs::create_directories(file.parent_path());
    const fs::path elsewhere = scratch.path / "elsewhere";
    fs::create_symlink(elsewhere, file.parent_path() / ".boglight.hi.lock");
    const SaveResult saved = write_high_score(file, std::vector<uint8_t>{0x50, 0x12});
    EXPECT_FALSE(saved.saved);
    EXPECT_STREQ(saved.reason, "something else has its lock file's name");
    EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(HighScoreFiles, AWriteThatCannotMakeTheDirectorySaysWhy) {
    write_file(scratch.path / "data", {0x00});  // a file where the data home should be
    const SaveResult saved = write_high_score(file, std::vector<uint8_t>{0x50, 0x12});
    EXPECT_FALSE(saved.saved);
    EXPECT_STREQ(saved.reason, "not a directory");
}

}  // namespace
