// Replay files on disk: a recording's file as it is written at each checkpoint
// and at the end, every one a whole replay; what the reader refuses and the words
// it says; a replay fitted to the machine set up.
#include "shell/replay/replay_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "board/crc32.h"
#include "board_fixture.h"
#include "scratch_dir.h"
#include "shell/saves/file_writer.h"
#include "shell/startup/rom_sets.h"

namespace fs = std::filesystem;

namespace {

// Checks that replays survive the trip to disk and back, and that unfit ones are turned down with
// the expected words. Two tests drive a recorder by hand, with made-up instruction counts instead
// of a running CPU, then read the resulting files back through read_replay. The other two touch no
// file: they compare the setup taken from the board's globals with expected values and with
// altered copies of itself. The fixture keeps the file writer running for the length of each test.
class ReplayFiles : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        start_file_writer();
    }
    // The writer stops before the board is torn down, the reverse of SetUp. The scratch directory,
    // a member, goes only after this returns, so no write outlives its folder.
    void TearDown() override {
        stop_file_writer();
        BoardTest::TearDown();
    }
    ScratchDir scratch;
};

// Reads the raw bytes without the replay reader, so a comparison does not depend on its decoding.
// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ReplayFiles, RecordingsFileIsWholeAtEveryCheckpointAndAtTheEnd) {
    const fs::path path = scratch.path / "run.vxr";
    ReplayRecorder recorder;
    recorder.start(machine_setup(std::nullopt), 3);
    ReplayFileWriter writer;
    writer.start(path, recorder.replay);
    uint64_t count = 0;
    // Fifteen ticks at two a frame make seven whole frames and one tick over, so the recording
    // ends between checkpoints, which are three frames apart.
    for (uint32_t t = 1; t <= 2 * 7 + 1; ++t) {
        // The read is stamped 3 past the previous tick and the tick at least 501 past it, so the
        // journal's counts keep rising.
        recorder.port_read(1, static_cast<uint8_t>(0x81 | (t & 4)), count + 3);
        count += 500 + t;
        ram[t] = static_cast<uint8_t>(t);
        if (!recorder.tick(count)) continue;
        writer.write_at_checkpoint(recorder);
        // The file must be on disk before it is read back below.
        finish_writes();
        // What a crash now would leave: a replay of the frames so far.
        Replay read;
        std::string reason;
        ASSERT_TRUE(read_replay(path, read, reason)) << reason;
        EXPECT_EQ(read.frames, recorder.replay.frames);
        EXPECT_EQ(read.checkpoints, recorder.replay.checkpoints);
    }
    const Replay finished = recorder.finished();
    const std::vector<uint8_t> bytes = writer.write_finished(finished);
    finish_writes();
    EXPECT_EQ(file_bytes(path), bytes);
    EXPECT_EQ(bytes, encode_replay_file(finished));
    Replay read;
    std::string reason;
    ASSERT_TRUE(read_replay(path, read, reason)) << reason;
    EXPECT_EQ(read, finished);
    EXPECT_EQ(read.frames, 7u);
}

TEST_F(ReplayFiles, RefusalsSayWhy) {
    Replay out;
    std::string reason;
    EXPECT_FALSE(read_replay(scratch.path / "none.vxr", out, reason));
    EXPECT_EQ(reason, "no such file");
    EXPECT_FALSE(read_replay(scratch.path, out, reason));
    EXPECT_EQ(reason, "a directory");

    ReplayRecorder recorder;
    recorder.start(machine_setup(std::nullopt), 2);
    for (uint64_t c = 10; c <= 100; c += 10) recorder.tick(c);
    std::vector<uint8_t> good = encode_replay_file(recorder.finished());
    const fs::path path = scratch.path / "cut.vxr";
    // Only the first 60 bytes go out. The temporary stream closes at the end of the statement, so
    // the file is complete for the reader.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 60);
    EXPECT_FALSE(read_replay(path, out, reason));
    EXPECT_EQ(reason.rfind("cut short", 0), 0u) << reason;
    // The whole length is written this time, over the cut file, so the first byte is the only
    // thing wrong.
    good[0] = 'P';
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    EXPECT_FALSE(read_replay(path, out, reason));
    EXPECT_EQ(reason, "not a replay: no replay's magic word");
}

TEST_F(ReplayFiles, MachineSetupNamesEveryFileOfTheSet) {
    game_variant = 4;
    dip_switches = 0x80;
    sound_enabled = 0;
    const std::vector<uint8_t> kept{0x12, 0x34};
    const ReplaySetup setup = machine_setup(kept);
    EXPECT_EQ(setup.game, 4);
    EXPECT_EQ(setup.dip_switches, 0x80);
    EXPECT_EQ(setup.sound, 0);
    EXPECT_EQ(setup.kept_high_score, kept);
    ASSERT_EQ(setup.rom_files.size(), rom_sets[4].files.size());
    // Four files of 0x400 bytes fill 0x0000 to 0x0FFF and the fifth starts at 0x4000, so adding up
    // lengths would look at 0x1000 instead.
    EXPECT_EQ(setup.rom_files[4].crc, crc32_of(std::span<const uint8_t>(rom.data() + 0x4000, 0x400)));
    EXPECT_EQ(setup.rom_files[4].length, 0x400);
}

TEST_F(ReplayFiles, MisfitsAreNamed) {
    const ReplaySetup machine = machine_setup(std::nullopt);
    EXPECT_EQ(replay_misfit(machine, machine), "");
    ReplaySetup other = machine;
    other.game = 2;
    EXPECT_EQ(replay_misfit(other, machine), "made with ROM set 2 (invrvnge), not 0 (invaders)");
    other = machine;
    // Flipping one bit guarantees a different CRC whatever the ROM holds. Only the message's
    // beginning is compared, as the numbers after it depend on the contents.
    other.rom_files[3].crc ^= 0x10;
    EXPECT_EQ(replay_misfit(other, machine).rfind("made with other ROM files: invaders.e had CRC-32 ", 0), 0u)
        << replay_misfit(other, machine);
    other = machine;
    other.dip_switches = 0x03;
    EXPECT_EQ(replay_misfit(other, machine), "made with DIP switches 0x03, not 0x00");
    // The sound switch and the kept high score come from the replay: no misfit.
    other = machine;
    other.sound = 0;
    other.kept_high_score = std::vector<uint8_t>{1, 2};
    EXPECT_EQ(replay_misfit(other, machine), "");
}

}  // namespace
