// Playing a replay's journal back.
#include "board/replay_playback.h"

namespace {

// The port events before the next tick and at or before `count`, taken in the
// order they came.
void take_port_events(ReplayPlayback& p, uint64_t count) {
    const auto& journal = p.replay->journal;
    while (p.next < journal.size()) {
        const JournalEvent& e = journal[p.next];
        if (e.kind == JournalKind::tick || e.count > count) return;
        p.port[e.kind == JournalKind::port1 ? 0 : 1] = e.value;
        ++p.next;
    }
}

}  // namespace

void start_playback(ReplayPlayback& p, const Replay& replay) {
    p = ReplayPlayback{};
    p.replay = &replay;
}

std::optional<uint64_t> next_playback_tick(const ReplayPlayback& p) {
    if (playback_done(p)) return std::nullopt;
    const auto& journal = p.replay->journal;
    for (size_t k = p.next; k < journal.size(); ++k)
        if (journal[k].kind == JournalKind::tick) return journal[k].count;
    return std::nullopt;
}

uint8_t playback_port_value(ReplayPlayback& p, uint8_t port, uint8_t made, uint64_t count) {
    if (port != 1 && port != 2) return made;
    take_port_events(p, count);
    return p.port[port - 1].value_or(made);
}

PlaybackTick take_playback_tick(ReplayPlayback& p) {
    PlaybackTick result;
    if (playback_done(p)) return result;
    // Whatever the game did not read before this tick holds from here on.
    take_port_events(p, UINT64_MAX);
    const auto& journal = p.replay->journal;
    if (p.next < journal.size()) ++p.next;  // the tick itself
    if (++p.ticks_in_frame < journal_ticks_per_frame) return result;
    p.ticks_in_frame = 0;
    ++p.frames;
    result.frame_ended = true;
    result.last = playback_done(p);
    const Replay& r = *p.replay;
    if (p.next_checkpoint < r.checkpoints.size() && checkpoint_frame(r, p.next_checkpoint) == p.frames) {
        result.checkpoint = true;
        result.matched = board_state_hash() == r.checkpoints[p.next_checkpoint];
        if (result.matched) ++p.checkpoints_matched;
        else if (!p.diverged_at) p.diverged_at = p.frames;
        ++p.next_checkpoint;
    }
    return result;
}
