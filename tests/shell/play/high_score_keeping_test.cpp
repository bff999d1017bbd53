// Keeping the running game's score, as the play phase does at each frame's end:
// a rise is written at once, the next not before a second has passed since, a
// lower score in RAM is never written, and the end of the run writes the highest.
#include "shell/play/high_score_keeping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "board/board_hooks.h"
#include "board/high_score_watch.h"
#include "board_fixture.h"
#include "env_setting.h"
#include "scratch_dir.h"
#include "shell/saves/file_writer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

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

TEST_F(HighScoreKeeping, RisesAreWrittenAtMostOnceASecondAndNeverLowered) {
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
    const Clock::time_point first = Clock::now();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x10, 0x00})) << "the first rise at once";
    score(0x30, 0x00);
    follow_high_score();
    const std::vector<unsigned char> soon = kept();
    if (Clock::now() - first < std::chrono::milliseconds(900)) {
        EXPECT_EQ(soon, std::vector<unsigned char>({0x10, 0x00})) << "the next waits for the second to pass";
    }
    score(0x20, 0x00);  // lower than the 30 already seen
    std::this_thread::sleep_until(first + std::chrono::milliseconds(1100));
    follow_high_score();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x30, 0x00})) << "the highest seen, a second later";

    score(0x00, 0x00);  // a state loaded from before the record
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    follow_high_score();
    keep_high_score_at_end();
    EXPECT_EQ(kept(), std::vector<unsigned char>({0x30, 0x00}));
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

}  // namespace
