// Keeping the running game's score, as the play phase does at each frame's end:
// a rise is written at once, the next not before a second of the board's frames
// (60) has passed since, a lower score in RAM is never written, and the end of the
// run writes the highest.
#include "shell/play/high_score_keeping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board_hooks.h"
#include "board/high_score_watch.h"
#include "board_fixture.h"
#include "env_setting.h"
#include "scratch_dir.h"
#include "shell/saves/file_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int frames_a_second = 60;

class HighScoreKeeping : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        rom = read_file(DEMO_IMAGE);
        rom.resize(rom_image_size);
        rom_image = rom.data();
        start_file_writer();
    }
    void TearDown() override {
        stop_file_writer();
        disarm_high_score_watch();
        BoardTest::TearDown();
    }
    // The score in the demo's RAM, as its game would have set it.
    void score(uint8_t low, uint8_t high) {
        ram[0] = low;
        ram[1] = high;
    }
    std::vector<unsigned char> kept() {
        finish_writes();
        return fs::exists(file) ? read_file(file) : std::vector<unsigned char>{};
    }

    ScratchDir scratch;
    EnvSetting data_home{"XDG_DATA_HOME", (scratch.path / "data").c_str()};
    fs::path file = scratch.path / "data" / "vexmoor" / "boglight.hi";
};

TEST_F(HighScoreKeeping, RisesAreWrittenAtMostOnceInASecondOfFramesAndNeverLowered) {
    start_keeping_high_score(true);
    ASSERT_TRUE(high_score_watch_armed()) << "the demo is known";
    follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>{}) << "nothing read before the game has set up its score";
    mem_write(0x2001, 0x00);  // the demo's start-up: the score's last byte set
    ASSERT_FALSE(high_score_watch_armed());
    follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>{}) << "the game's own score is no rise";

    score(0x10, 0x00);
    follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x10, 0x00})) << "the first rise at once";
    score(0x30, 0x00);
    for (int frame = 1; frame < frames_a_second; ++frame)
        follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x10, 0x00})) << "59 frames on, the next still waits";
    score(0x20, 0x00);  // lower than the 30 already seen
    follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x30, 0x00})) << "the highest seen, at the 60th frame";

    score(0x40, 0x00);
    follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x30, 0x00})) << "a frame after a write";
    score(0x00, 0x00);  // a state loaded from before the record
    for (int frame = 0; frame < 2 * frames_a_second; ++frame)
        follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x40, 0x00})) << "the rise seen once, kept a second on";
    keep_high_score_at_end();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x40, 0x00}));
}

TEST_F(HighScoreKeeping, TheEndWritesTheLastFramesScoreAndAKeptOneGoesBackIn) {
    start_keeping_high_score(true);
    mem_write(0x2001, 0x00);
    score(0x50, 0x12);  // risen in the run's last frame, never followed
    keep_high_score_at_end();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x50, 0x12}));

    ram.assign(work_ram_size, 0);
    start_keeping_high_score(true);
    mem_write(0x2001, 0x00);
    EXPECT_EQ(ram[0], 0x50);
    EXPECT_EQ(ram[1], 0x12) << "put in at the set-up's last write";
    keep_high_score_at_end();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x50, 0x12}));
}

TEST_F(HighScoreKeeping, KeepingOffOrAnUnknownGameTouchesNothing) {
    write_file(file, {0x50, 0x12});
    start_keeping_high_score(false);
    EXPECT_FALSE(high_score_watch_armed());
    mem_write(0x2001, 0x00);
    EXPECT_EQ(ram[0], 0x00) << "nothing put in";
    score(0x99, 0x99);
    follow_high_score();
    keep_high_score_at_end();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x50, 0x12}));

    rom[0x00F0] = 'b';  // no longer the demo's signature
    start_keeping_high_score(true);
    EXPECT_FALSE(high_score_watch_armed());
    follow_high_score();
    keep_high_score_at_end();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x50, 0x12}));
}

// What a run prints about the file on stderr, with the newline that sets the
// lines apart from the console's open line (where both streams go to one place)
// taken off.
std::string printed_lines(const std::string& captured) {
    return captured.starts_with('\n') ? captured.substr(1) : captured;
}

// Something that is no file at the file's name can never be kept: one line at the
// start says so, and nothing is put in, written or said after it.
TEST_F(HighScoreKeeping, SomethingElseAtTheNameIsOneLineAndNothingIsKept) {
    fs::create_directories(file);
    testing::internal::CaptureStderr();
    start_keeping_high_score(true);
    EXPECT_FALSE(high_score_watch_armed());
    mem_write(0x2001, 0x00);
    score(0x10, 0x00);
    follow_high_score();
    score(0x50, 0x12);
    follow_high_score();
    keep_high_score_at_end();
    finish_writes();
    EXPECT_EQ(printed_lines(testing::internal::GetCapturedStderr()),
              "vexmoor: cannot keep the high score in " + file.string() + ": a directory is in the way\n");
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(fs::is_empty(file));
}

// A file that cannot be written (here a file where its directory should be) is
// said to be so at the end only when a new high score was not kept.
TEST_F(HighScoreKeeping, CouldNotKeepIsSaidOnlyOfANewHighScore) {
    write_file(scratch.path / "data" / "vexmoor", {0x00});
    for (const bool new_score : {false, true}) {
        SCOPED_TRACE(new_score ? "a new high score" : "only the game's own");
        testing::internal::CaptureStderr();
        start_keeping_high_score(true);
        mem_write(0x2001, 0x00);
        follow_high_score();  // the game's own score
        if (new_score) {
            score(0x10, 0x00);
            follow_high_score();  // written at once, and refused
        }
        keep_high_score_at_end();
        finish_writes();
        EXPECT_EQ(printed_lines(testing::internal::GetCapturedStderr()),
                  new_score ? "vexmoor: could not keep the high score in " + file.string() + ": not a directory\n"
                            : "");
    }
}

}  // namespace
