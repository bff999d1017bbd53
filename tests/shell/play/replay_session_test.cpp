// A recording made through the play phase's own work: ticks planned at uneven
// counts, the controls of a script, and the player's keys between ticks: F5 saves,
// F7 and Backspace are refused while recording, so that the journal stays the
// board's course; the file written at the end runs again from power-on to every
// checkpoint. A playback of it through the same work takes the journal's ticks and
// ports whatever the keys hold, and ends paused on its last frame.
#include "shell/play/replay_session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/controls.h"
#include "board/interrupt_pacing.h"
#include "board_fixture.h"
#include "cpu/cpu.h"
#include "env_setting.h"
#include "scratch_dir.h"
#include "shell/play/host_work.h"
#include "shell/play/save_keys.h"
#include "shell/replay/replay_files.h"
#include "shell/replay/replay_request.h"
#include "shell/replay/replay_run.h"
#include "shell/saves/file_writer.h"
#include "shell/saves/state_files.h"

namespace {

uint32_t ticks = 0;
uint64_t gap(uint32_t k) { return 2500 + (k * 7919u) % 9000; }
ControlSet controls(uint32_t tick) {
    if (tick >= 100 && tick < 110) return control_bit(Control::coin);
    if (tick >= 140 && tick < 150) return control_bit(Control::start1);
    if (tick < 300) return 0;
    const ControlSet fire = (tick / 7) % 2 ? control_bit(Control::fire) : 0;
    return fire | ((tick / 40) % 2 ? control_bit(Control::left) : control_bit(Control::right));
}
uint64_t next_tick() {
    ++ticks;
    set_controls(ControlSource::script, controls(ticks));
    return cpu_instruction_count() + gap(ticks);
}

class ReplaySessionTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        rom = read_file(DEMO_IMAGE);
        rom.resize(rom_image_size);
        rom_image = rom.data();
        rom_image_crc = 0xB061;
        sample_bank = nullptr;
        ticks = 0;
        start_file_writer();
    }
    void TearDown() override {
        end_host_work();
        stop_file_writer();
        replay_request = ReplayRequest{};
        release_all_controls();
        BoardTest::TearDown();
    }
    void run_ticks(uint32_t more) {
        const uint32_t until = ticks + more;
        while (ticks < until) ASSERT_TRUE(cpu_step());
    }
    // A key pressed and let go a few thousand instructions after a tick, as the key
    // connection gives it.
    void tap_between_ticks(int scancode) {
        for (int k = 0; k < 1234; ++k) ASSERT_TRUE(cpu_step());
        press_key(scancode);
        release_key(scancode);
        raise_pending(pending_input);
    }
    // The play phase's start of a run, as run_play_phase makes it.
    void start_run() {
        CpuRegisters regs;
        cpu_reset(regs);
        cpu_start(regs);
        start_host_work();
        start_replay_session();
    }

    ScratchDir scratch;
    EnvSetting state_home{"XDG_STATE_HOME", (scratch.path / "state").c_str()};
};

TEST_F(ReplaySessionTest, RecordingRefusesGoingBackAndPlaysBack) {
    const std::filesystem::path file = scratch.path / "run.vxr";
    replay_request.kind = ReplayRequest::Kind::record;
    replay_request.file = file;
    start_run();
    BoardSnapshot power_on;
    take_board_snapshot(power_on);
    plan_ticks(next_tick);
    EXPECT_STREQ(going_back_refused, "not while recording");

    run_ticks(400);
    tap_between_ticks(KEY_F5);  // saves as ever
    run_ticks(200);
    finish_writes();
    BoardSnapshot saved;
    ASSERT_EQ(load_state_slot("invaders", 0, saved), LoadVerdict::loaded);
    tap_between_ticks(KEY_F7);  // refused: the board goes on
    run_ticks(100);
    press_key(KEY_BACKSPACE);  // refused too, however long it is held
    raise_pending(pending_input);
    run_ticks(100);
    release_key(KEY_BACKSPACE);
    run_ticks(300);
    end_host_work();
    end_replay_session();
    EXPECT_EQ(going_back_refused, nullptr);

    Replay replay;
    std::string reason;
    ASSERT_TRUE(read_replay(file, replay, reason)) << reason;
    EXPECT_EQ(replay.frames, ticks / 2);
    EXPECT_NE(saved.work_ram, power_on.work_ram);
    ASSERT_TRUE(put_board_snapshot(power_on));
    const ReplayOutcome outcome = run_replay(replay);
    EXPECT_TRUE(outcome.all_matched()) << "diverged at " << outcome.diverged_at.value_or(0);
    EXPECT_EQ(outcome.frames, replay.frames);
}

TEST_F(ReplaySessionTest, PlaybackTakesTheJournalWhateverTheKeysHoldAndEndsPaused) {
    // A replay of the script's session, made through the recorder alone.
    const std::filesystem::path file = scratch.path / "run.vxr";
    replay_request.kind = ReplayRequest::Kind::record;
    replay_request.file = file;
    start_run();
    BoardSnapshot power_on;
    take_board_snapshot(power_on);
    plan_ticks(next_tick);
    run_ticks(600);
    end_host_work();
    end_replay_session();
    ASSERT_TRUE(std::filesystem::exists(file));

    // Played back with other keys held than the script's, and none of the script's.
    release_all_controls();
    std::string reason;
    ReplayRequest playback;
    playback.kind = ReplayRequest::Kind::playback;
    playback.file = file;
    ASSERT_TRUE(read_replay(file, playback.replay, reason)) << reason;
    replay_request = playback;
    ASSERT_TRUE(put_board_snapshot(power_on));
    start_run();
    press_control(ControlSource::keyboard, Control::fire);
    press_control(ControlSource::keyboard, Control::left);
    EXPECT_STREQ(going_back_refused, "not while a replay plays");
    // The tick source is not running: each planned tick waits for one of its
    // ticks, which a thread beside the run raises. The resume control is held, so
    // that the pause at the replay's end lets go at once.
    press_control(ControlSource::keyboard, Control::resume);
    std::atomic<bool> done{false};
    std::thread source([&] {
        while (!done.load()) {
            raise_pending(pending_tick);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    while (going_back_refused != nullptr && cpu_step()) {
    }
    // The pause's control is let go at the next call of the host's work, at the
    // next tick of the source; the player's game goes on from there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (control_held(Control::pause) && std::chrono::steady_clock::now() < deadline) ASSERT_TRUE(cpu_step());
    for (int k = 0; k < 100000; ++k) ASSERT_TRUE(cpu_step());
    done = true;
    source.join();
    EXPECT_FALSE(control_held(Control::pause)) << "the pause's control let go again";
    EXPECT_EQ(replay_exit_status(), 0) << "every checkpoint matched";
    end_host_work();
    end_replay_session();
}

}  // namespace
