// A state saved and loaded with the player's keys, in the play phase's own work
// at period_hook, resumes exactly where it was saved: the demo run from the save on
// and from the load on, with the same ticks (at the same instruction counts after
// each) and the same controls, is the same machine at every tick: registers, the
// countdown, RAM and the picture. The keys come between ticks, as the player's do,
// with the request for the host's input that the key connection raises.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/controls.h"
#include "board/picture.h"
#include "board_fixture.h"
#include "cpu/cpu.h"
#include "env_setting.h"
#include "scratch_dir.h"
#include "shell/play/host_work.h"
#include "shell/saves/file_writer.h"

namespace {

// What the machine is at a tick, once the host's work there is done.
struct AtTick {
    BoardSnapshot board;  // registers, countdown, RAM, the board's bytes
    PicturePixels shown;
    friend bool operator==(const AtTick&, const AtTick&) = default;
};

struct Script {
    uint32_t since = 0;               // planned ticks since the last key, which restarts it
    bool restart = false;             // a key came: the next tick is the first of the script
    uint32_t ticks = 0;               // every tick of the run
    bool recording = false;
    std::vector<AtTick> recorded;
};
Script script;

// The gaps between ticks and the controls held, as a function of the ticks since
// the script (re)started: irregular, so that every tick lands at another place in
// its period.
uint64_t gap(uint32_t k) { return 2500 + (k * 7919u) % 9000; }
ControlSet controls(uint32_t k) {
    if (k < 20) return 0;
    const ControlSet fire = (k / 7) % 2 ? control_bit(Control::fire) : 0;
    return fire | ((k / 40) % 2 ? control_bit(Control::left) : control_bit(Control::right));
}
// Before the script: a coin and a start for the demo.
ControlSet controls_before(uint32_t tick) {
    if (tick >= 100 && tick < 110) return control_bit(Control::coin);
    if (tick >= 140 && tick < 150) return control_bit(Control::start1);
    return 0;
}

uint64_t next_tick() {
    ++script.ticks;
    if (script.restart) {
        script.restart = false;
        script.since = 0;
    }
    const uint32_t k = script.since++;
    set_controls(ControlSource::script, script.ticks < 300 ? controls_before(script.ticks) : controls(k));
    return cpu_instruction_count() + gap(k);
}

bool recording_work(uint8_t requests) {
    const bool tick = play_host_work(requests);
    if (tick && script.recording) {
        AtTick& now = script.recorded.emplace_back();
        take_board_snapshot(now.board);
        now.shown = picture;
    }
    return tick;
}

class ExactResume : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        rom = read_file(DEMO_IMAGE);
        rom.resize(rom_image_size);
        rom_image = rom.data();
        rom_image_crc = 0xB061;
        script = Script{};
        start_file_writer();
    }
    void TearDown() override {
        end_host_work();
        stop_file_writer();
        BoardTest::TearDown();
    }

    // The run on, `ticks` ticks more.
    void run_ticks(uint32_t ticks) {
        const uint32_t until = script.ticks + ticks;
        while (script.ticks < until) ASSERT_TRUE(cpu_step());
    }
    // A tap of the key a few thousand instructions after the last tick, as from the
    // key connection; the script starts again at the next tick.
    void tap_between_ticks(int scancode) {
        for (int k = 0; k < 1234; ++k) ASSERT_TRUE(cpu_step());
        press_key(scancode);
        release_key(scancode);
        raise_pending(pending_input);
        script.restart = true;
    }

    ScratchDir scratch;
    EnvSetting state_home{"XDG_STATE_HOME", (scratch.path / "state").c_str()};
};

TEST_F(ExactResume, AStateLoadedGoesOnAsFromTheSave) {
    constexpr uint32_t frames = 120;
    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    start_host_work();
    host_work = recording_work;
    plan_ticks(next_tick);

    run_ticks(400);  // in play
    tap_between_ticks(KEY_F5);
    script.recording = true;
    run_ticks(2 * frames);
    const std::vector<AtTick> from_save = std::move(script.recorded);
    script.recorded.clear();
    script.recording = false;
    run_ticks(300);  // on, elsewhere

    finish_writes();  // the save on the disk
    tap_between_ticks(KEY_F7);
    script.recording = true;
    run_ticks(2 * frames);
    const std::vector<AtTick>& from_load = script.recorded;

    ASSERT_EQ(from_save.size(), from_load.size());
    EXPECT_NE(from_save.front(), from_save.back()) << "the game moved";
    for (size_t k = 0; k < from_save.size(); ++k) {
        ASSERT_EQ(from_save[k].board, from_load[k].board) << "tick " << k << " after the save and the load";
        ASSERT_TRUE(from_save[k].shown == from_load[k].shown) << "tick " << k;
    }
}

}  // namespace
