// The replay's journal as the machine runs, and the hash of the board's state.
#include "board/replay_journal.h"

#include "board/board_snapshot.h"
#include "board/snapshot_format.h"

// Hashes the encoded payload rather than the BoardSnapshot itself, so two boards compare equal
// exactly as far as their payload bytes do, barring a collision.
uint64_t board_state_hash() {
    BoardSnapshot snapshot;
    take_board_snapshot(snapshot);
    SnapshotPayload payload;
    encode_payload(snapshot, payload);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const uint8_t byte : payload) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

void ReplayRecorder::start(const ReplaySetup& setup, uint16_t checkpoint_frames) {
    replay = Replay{};
    replay.setup = setup;
    replay.checkpoint_frames = checkpoint_frames;
    replay.power_on_hash = board_state_hash();
    ticks_in_frame = 0;
    // Emptied rather than zeroed: an empty optional equals no value, so each port's first read is
    // journalled even when it is 0.
    last_port[0].reset();
    last_port[1].reset();
    journal_at_frame_end = 0;
    frame_end_hash = replay.power_on_hash;
}

bool ReplayRecorder::tick(uint64_t count) {
    replay.journal.push_back({count, JournalKind::tick, 0});
    if (++ticks_in_frame < journal_ticks_per_frame) return false;
    ticks_in_frame = 0;
    ++replay.frames;
    // Taken after the push above, so the frame's closing tick is inside the length.
    journal_at_frame_end = replay.journal.size();
    frame_end_hash = board_state_hash();
    // checkpoint_frames must not be 0 here. With 300, the second tick of frame 300 returns true.
    if (replay.frames % replay.checkpoint_frames != 0) return false;
    replay.checkpoints.push_back(frame_end_hash);
    return true;
}

void ReplayRecorder::port_read(uint8_t port, uint8_t value, uint64_t count) {
    if (port != 1 && port != 2) return;
    std::optional<uint8_t>& last = last_port[port - 1];
    if (last == value) return;
    last = value;
    replay.journal.push_back({count, port == 1 ? JournalKind::port1 : JournalKind::port2, value});
}

Replay ReplayRecorder::finished() const {
    Replay out;
    out.setup = replay.setup;
    out.checkpoint_frames = replay.checkpoint_frames;
    out.power_on_hash = replay.power_on_hash;
    out.frames = replay.frames;
    // Drops what came after the last whole frame: a lone first tick and later port changes.
    out.journal.assign(replay.journal.begin(), replay.journal.begin() + static_cast<ptrdiff_t>(journal_at_frame_end));
    out.checkpoints = replay.checkpoints;
    // With an interval of 300, 700 frames hold checkpoints for 300 and 600 and gain one for 700;
    // 600 frames, or none, gain nothing.
    if (out.frames % out.checkpoint_frames != 0) out.checkpoints.push_back(frame_end_hash);
    return out;
}
