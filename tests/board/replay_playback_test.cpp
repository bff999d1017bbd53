// A replay played back as it was recorded: the ticks at their counts, the ports'
// values from the journal, every checkpoint matched; and a board that goes
// another way reported at the first checkpoint after it.
#include "board/replay_playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "board_fixture.h"

namespace {

// A session of the board as the recorder and the playback both see it: at each
// tick t, port 1 read at count - 10 with a value that changes every fifth tick,
// then RAM changed, then the tick.
struct Session {
    static constexpr uint32_t ticks = 2 * 7;  // 7 frames
    static uint64_t count_of(uint32_t t) { return 1000ull * t + t % 3; }
    static uint8_t port1_of(uint32_t t) { return static_cast<uint8_t>(0x81 | ((t / 5) % 2) << 2); }
};

class Playback : public BoardTest {
protected:
    Replay record() {
        ReplayRecorder recorder;
        recorder.start(ReplaySetup{}, 2);
        for (uint32_t t = 1; t <= Session::ticks; ++t) {
            recorder.port_read(1, Session::port1_of(t), Session::count_of(t) - 10);
            ram[t] = static_cast<uint8_t>(t);
            recorder.tick(Session::count_of(t));
        }
        return recorder.finished();
    }
};

TEST_F(Playback, TicksPortsAndCheckpointsAsRecorded) {
    const Replay replay = record();
    ram.assign(ram.size(), 0);
    ReplayPlayback p;
    start_playback(p, replay);
    std::vector<uint32_t> checkpoint_frames;
    for (uint32_t t = 1; t <= Session::ticks; ++t) {
        ASSERT_EQ(next_playback_tick(p), Session::count_of(t));
        // Whatever the board makes from the keys, the journal's value is read.
        EXPECT_EQ(playback_port_value(p, 1, 0xFF, Session::count_of(t) - 10), Session::port1_of(t)) << t;
        ram[t] = static_cast<uint8_t>(t);
        const PlaybackTick tick = take_playback_tick(p);
        EXPECT_EQ(tick.frame_ended, t % 2 == 0);
        EXPECT_EQ(tick.last, t == Session::ticks);
        if (tick.checkpoint) {
            EXPECT_TRUE(tick.matched) << t;
            checkpoint_frames.push_back(p.frames);
        }
    }
    EXPECT_EQ(checkpoint_frames, (std::vector<uint32_t>{2, 4, 6, 7}));
    EXPECT_TRUE(playback_done(p));
    EXPECT_EQ(next_playback_tick(p), std::nullopt);
    EXPECT_EQ(p.diverged_at, std::nullopt);
    EXPECT_EQ(p.checkpoints_matched, replay.checkpoints.size());
}

TEST_F(Playback, PortReadBeforeItsChangeGetsTheValueBefore) {
    const Replay replay = record();
    ReplayPlayback p;
    start_playback(p, replay);
    // No journal value yet: what the board made.
    EXPECT_EQ(playback_port_value(p, 1, 0x99, 5), 0x99);
    EXPECT_EQ(playback_port_value(p, 2, 0x03, 5), 0x03);
    EXPECT_EQ(playback_port_value(p, 1, 0x99, Session::count_of(1) - 10), Session::port1_of(1));
    // Ticks 2-4 leave port 1 as it was; tick 5 changes it, from its own read on.
    for (uint32_t t = 1; t <= 4; ++t) (void)take_playback_tick(p);
    EXPECT_EQ(playback_port_value(p, 1, 0x99, Session::count_of(5) - 11), Session::port1_of(4));
    EXPECT_EQ(playback_port_value(p, 1, 0x99, Session::count_of(5) - 10), Session::port1_of(5));
}

TEST_F(Playback, BoardThatGoesAnotherWayIsReportedAtTheNextCheckpoint) {
    const Replay replay = record();
    ram.assign(ram.size(), 0);
    ReplayPlayback p;
    start_playback(p, replay);
    for (uint32_t t = 1; t <= Session::ticks; ++t) {
        ram[t] = static_cast<uint8_t>(t == 5 ? 0x55 : t);  // frame 3 goes wrong, and stays so
        (void)take_playback_tick(p);
    }
    EXPECT_EQ(p.diverged_at, 4u);
    EXPECT_EQ(p.checkpoints_matched, 1u);  // frame 2's
}

}  // namespace
