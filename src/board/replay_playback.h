// A replay played back: its ticks due at their instruction counts, what input
// ports 1 and 2 read taken from its journal, the board's hash compared at every
// checkpoint. The program's playback, --verify and the video call it on the
// emulation thread: the port values from input_port_seam (input_ports.h), the tick
// from period_hook's host work at the count next_playback_tick gave, where the
// state is exact, as the recorder took it. Plain data over a Replay that outlives it.
#pragma once

#include <cstdint>
#include <optional>

#include "board/replay_journal.h"

struct ReplayPlayback {
    const Replay* replay = nullptr;
    size_t next = 0;              // the journal's next event not yet taken
    std::optional<uint8_t> port[2];  // the values the journal gave ports 1 and 2
    uint32_t ticks_in_frame = 0;
    uint32_t frames = 0;          // frames played
    size_t next_checkpoint = 0;
    size_t checkpoints_matched = 0;
    std::optional<uint32_t> diverged_at;  // the first checkpoint's frame that did not match
};

// At power-on, before the first instruction.
void start_playback(ReplayPlayback& playback, const Replay& replay);
// The count at which the next tick is due; none once every frame is played.
std::optional<uint64_t> next_playback_tick(const ReplayPlayback& playback);
// What a read of port 1 or 2 at `count` gives: the journal's latest value for the
// port, or what the board made (`made`) while the journal has none yet.
uint8_t playback_port_value(ReplayPlayback& playback, uint8_t port, uint8_t made, uint64_t count);

struct PlaybackTick {
    bool frame_ended = false;
    bool checkpoint = false;  // a checkpoint was compared at it
    bool matched = false;     // and matched
    bool last = false;        // the replay's last frame ended with it
};
// The tick due taken: at a frame's end the frame counted and, where a checkpoint is
// due, the board's hash compared with it.
PlaybackTick take_playback_tick(ReplayPlayback& playback);

inline bool playback_done(const ReplayPlayback& p) { return p.frames >= p.replay->frames; }
