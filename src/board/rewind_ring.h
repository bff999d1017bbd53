// The last minute of play, one board state a video frame, for stepping back:
// the newest frame whole and each older one as its difference from the next
// (a game changes a few hundred of the state's 8 KiB a frame), in blocks allocated
// as the ring fills and released as it empties, never more than ring_bound_bytes.
// The host pushes and pops on the emulation thread, at a tick (board_snapshot.h),
// records that take_board_snapshot made; nothing here touches the board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "board/board_snapshot.h"
#include "board/snapshot_format.h"

// 60 frames a second (every second tick of 120 a second) for 60 s.
inline constexpr size_t rewind_frames = 60 * 60;

// A difference: its words as runs, each a u16 count of zero words, a u16 count of
// literal words and the literal words; the words after the last run are zero.
inline constexpr size_t payload_words = (snapshot_payload_size + 7) / 8;
inline constexpr size_t max_difference_size = 4 + payload_words * 8;

struct RingBlock {
    static constexpr size_t size = 256 * 1024;
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[size]};
    size_t begin = 0;  // the first live difference
    size_t end = 0;    // where the next one goes
};

struct RewindRing {
    size_t capacity = rewind_frames;
    size_t frames = 0;  // the newest, plus one per difference
    // The newest frame's payload, padded with zeros to whole words.
    std::array<uint64_t, payload_words> newest{};
    uint16_t game = 0;  // what the frames' records say of their game and ROM
    uint32_t rom_crc = 0;
    std::deque<RingBlock> blocks;  // oldest first
    std::unique_ptr<RingBlock> spare;  // the last block released, kept for the next
};

// Each difference with its length before and after it, so that both ends of the
// ring can be walked; a block holds at least one whole difference.
inline constexpr size_t max_stored_difference = max_difference_size + 8;
static_assert(RingBlock::size >= max_stored_difference);

// The most memory a full ring can hold, whatever the game does: every block but
// the oldest and the newest is filled to within one difference of its end, and
// one more is kept spare.
inline constexpr size_t ring_block_use = RingBlock::size - max_stored_difference;
inline constexpr size_t ring_bound_bytes =
    ((rewind_frames * max_stored_difference + ring_block_use - 1) / ring_block_use + 3) * RingBlock::size +
    sizeof(RewindRing);

// The board at this frame stored: XOR with the frame before, the runs of zero
// words left out; past the capacity the oldest frame is forgotten.
void ring_push(RewindRing& ring, const BoardSnapshot& snapshot);
// The newest frame handed back and forgotten, so that a pop a frame steps back a
// frame a frame; false when none is left.
bool ring_pop(RewindRing& ring, BoardSnapshot& out);
void ring_clear(RewindRing& ring);
// The ring's memory now: its blocks, the spare one and the record itself.
size_t ring_bytes(const RewindRing& ring);
