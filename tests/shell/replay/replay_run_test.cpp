// A replay run without a window on the real core and the demo: a session recorded
// with ticks at uneven counts and controls pressed and let go, run again from
// power-on, matches every checkpoint and ends with the recording's scores; the
// same journal with one port value changed goes another way, and says where.
#include "shell/replay/replay_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "board/board_snapshot.h"
#include "board/controls.h"
#include "board/high_score_table.h"
#include "board/input_ports.h"
#include "board_fixture.h"
#include "cpu/cpu.h"
#include "shell/replay/replay_files.h"

namespace {

constexpr uint32_t session_ticks = 2 * 1800;  // 30 s of the game

// What the script holds from each tick on: coin, start, then the battery moved and
// fired by turns.
ControlSet script_at(uint32_t tick) {
    if (tick >= 100 && tick < 110) return control_bit(Control::coin);
    if (tick >= 200 && tick < 210) return control_bit(Control::start1);
    if (tick < 400) return 0;
    // Sweeps of 3 s each way, firing every tenth of a second.
    const ControlSet fire = (tick / 12) % 2 ? control_bit(Control::fire) : 0;
    return fire | ((tick / 360) % 2 ? control_bit(Control::left) : control_bit(Control::right));
}

ReplayRecorder recorder;
uint32_t ticks = 0;
uint64_t next_tick_at = 0;

// Ticks 1,500 to 9,000 instructions apart, unevenly, as a host's clock would
// bring them.
uint64_t gap(uint32_t tick) { return 1500 + (uint64_t{tick} * 7919) % 7500; }

bool recording_work(uint8_t requests) {
    // The run ends at the period's end after the last tick: no tick more.
    if (ticks >= session_ticks) return false;
    if (!(requests & pending_call) || cpu_instruction_count() < next_tick_at) {
        cpu_call_host_at(next_tick_at);
        return false;
    }
    ++ticks;
    (void)recorder.tick(cpu_instruction_count());
    set_controls(ControlSource::script, script_at(ticks));
    next_tick_at = cpu_instruction_count() + gap(ticks);
    cpu_call_host_at(next_tick_at);
    if (ticks >= session_ticks) cpu_running = false;
    return true;
}

uint8_t recording_port(uint8_t port, uint8_t value) {
    recorder.port_read(port, value, cpu_instruction_count());
    return value;
}

class ReplayRun : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        std::ifstream in(DEMO_IMAGE, std::ios::binary);
        std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        image.resize(rom_image_size);
        rom = image;
        rom_image = rom.data();
        sample_bank = nullptr;  // nothing heard
    }
    void TearDown() override {
        host_work = tick_requested;
        input_port_seam = nullptr;
        release_all_controls();
        BoardTest::TearDown();
    }

    // The session recorded from power-on, and the board as it began.
    Replay record(BoardSnapshot& power_on) {
        ticks = 0;
        CpuRegisters regs;
        cpu_reset(regs);
        cpu_start(regs);
        take_board_snapshot(power_on);
        recorder.start(machine_setup(std::nullopt), 60);
        host_work = recording_work;
        input_port_seam = recording_port;
        next_tick_at = gap(0);
        cpu_call_host_at(next_tick_at);
        (void)cpu_run_on();
        host_work = tick_requested;
        input_port_seam = nullptr;
        release_all_controls();
        return recorder.finished();
    }

    std::vector<uint8_t> ram_at(uint16_t address, uint8_t size) const {
        return {ram.begin() + (address - 0x2000), ram.begin() + (address - 0x2000) + size};
    }
};

TEST_F(ReplayRun, RecordedSessionRunsAgainToEveryCheckpoint) {
    BoardSnapshot power_on;
    const Replay replay = record(power_on);
    ASSERT_EQ(replay.frames, session_ticks / 2);
    const HighScoreGame* game = recognise_high_score_game();
    ASSERT_NE(game, nullptr);
    const auto score_at_end = ram_at(*player_score_address(*game), game->size);
    EXPECT_NE(score_at_end, (std::vector<uint8_t>{0, 0})) << "the session scored";

    // The file's round trip too, as the program plays one.
    Replay read;
    ASSERT_EQ(decode_replay_file(encode_replay_file(replay), read).check, ReplayCheck::good);
    ASSERT_TRUE(put_board_snapshot(power_on));
    const ReplayOutcome outcome = run_replay(read);
    EXPECT_TRUE(outcome.all_matched());
    EXPECT_EQ(outcome.frames, replay.frames);
    EXPECT_EQ(outcome.matched, replay.checkpoints.size());
    EXPECT_EQ(outcome.score, score_at_end);
    ASSERT_TRUE(outcome.high_score);
    const auto lines = outcome_lines(outcome);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1800 frames (0:30 of play), every checkpoint matched (30)");
    EXPECT_EQ(lines[1].rfind("score ", 0), 0u) << lines[1];
}

// The check that ends a recording runs while the Esc that ended it may still be
// down: quit held does not cut the run short, and the run still ends at its end.
TEST_F(ReplayRun, QuitHeldDoesNotEndTheRun) {
    BoardSnapshot power_on;
    const Replay replay = record(power_on);
    ASSERT_TRUE(put_board_snapshot(power_on));
    press_control(ControlSource::keyboard, Control::quit);
    const ReplayOutcome outcome = run_replay(replay);
    EXPECT_TRUE(outcome.all_matched());
    EXPECT_EQ(outcome.frames, replay.frames);
}

TEST_F(ReplayRun, ChangedJournalGoesAnotherWayFromWhereItChanged) {
    BoardSnapshot power_on;
    Replay replay = record(power_on);
    // Port 1's value from the coin on, held a frame longer: the credit comes later
    // (or twice), and the board differs from then on.
    size_t changed = 0;
    for (size_t k = 0; k < replay.journal.size() && changed == 0; ++k) {
        JournalEvent& e = replay.journal[k];
        if (e.kind == JournalKind::port1 && !(e.value & 0x01)) {  // coin down (active low)
            e.value |= 0x01;
            changed = k;
        }
    }
    ASSERT_NE(changed, 0u);
    uint32_t frame_changed = 0;
    for (size_t k = 0; k < changed; ++k) frame_changed += replay.journal[k].kind == JournalKind::tick;
    frame_changed /= 2;

    ASSERT_TRUE(put_board_snapshot(power_on));
    const ReplayOutcome outcome = run_replay(replay);
    EXPECT_FALSE(outcome.all_matched());
    ASSERT_TRUE(outcome.diverged_at);
    EXPECT_GT(*outcome.diverged_at, frame_changed);
    EXPECT_LE(*outcome.diverged_at, frame_changed + replay.checkpoint_frames);
    EXPECT_EQ(outcome.matched, frame_changed / replay.checkpoint_frames);
    EXPECT_EQ(outcome.frames, replay.frames) << "the run goes on to the end";
}

TEST_F(ReplayRun, BoardThatDoesNotStartAsTheRecordingsIsReportedAtPowerOn) {
    BoardSnapshot power_on;
    const Replay replay = record(power_on);
    power_on.work_ram[0x100] = 0x5A;  // RAM that was not as the recording's
    ASSERT_TRUE(put_board_snapshot(power_on));
    const ReplayOutcome outcome = run_replay(replay);
    EXPECT_FALSE(outcome.power_on_matched);
    EXPECT_EQ(outcome.diverged_at, 0u);
    EXPECT_FALSE(outcome.all_matched());
}

}  // namespace
