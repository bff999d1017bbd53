// The rewind ring: the newest frame whole, older ones as differences.
#include "board/rewind_ring.h"

#include <cstring>

namespace {

using Words = std::array<uint64_t, payload_words>;

// The newest frame is handled as 64-bit words so that comparing and XORing go eight bytes at a
// time.
void to_words(const BoardSnapshot& snapshot, Words& words) {
    SnapshotPayload payload;
    encode_payload(snapshot, payload);
    // The payload's 8228 bytes fill 1028 words and half of the last. `words` arrives
    // uninitialised, so without this the spare four bytes could differ between equal frames and
    // cost a run.
    words.back() = 0;  // the padding after the payload's last byte
    std::memcpy(words.data(), payload.data(), payload.size());
}

// Goes through memcpy because the 4-byte run headers leave the 8-byte words at unaligned
// addresses.
template <typename T>
T load(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename T>
uint8_t* store(uint8_t* at, T v) {
    std::memcpy(at, &v, sizeof v);
    return at + sizeof v;
}

// The runs of a XOR b into `out`; returns how many bytes they take.
size_t encode_difference(const Words& a, const Words& b, uint8_t* out) {
    // If only words 3 and 4 differ, this writes the counts 3 and 2 and two XORed words, 20 bytes;
    // equal frames take 0. Each run after the first follows at least one skipped word, which saves
    // more than its header costs, so max_difference_size holds.
    uint8_t* at = out;
    size_t i = 0;
    while (true) {
        const size_t zeros_from = i;
        while (i < payload_words && a[i] == b[i]) ++i;
        if (i == payload_words) break;  // the rest is zero
        const size_t literals_from = i;
        while (i < payload_words && a[i] != b[i]) ++i;
        at = store(at, static_cast<uint16_t>(literals_from - zeros_from));
        at = store(at, static_cast<uint16_t>(i - literals_from));
        for (size_t k = literals_from; k < i; ++k) at = store(at, a[k] ^ b[k]);
    }
    return static_cast<size_t>(at - out);
}

// XOR undoes itself: applied to the newer frame, the difference gives the older one.
void apply_difference(Words& words, const uint8_t* at, size_t length) {
    const uint8_t* const end = at + length;
    size_t i = 0;
    while (at < end) {
        i += load<uint16_t>(at);
        const uint16_t literals = load<uint16_t>(at + 2);
        at += 4;
        for (uint16_t k = 0; k < literals; ++k, at += 8) words[i++] ^= load<uint64_t>(at);
    }
}

// When a spare exists the block stays where it is, and the caller's pop frees it. Either way the
// caller must pop it at once, as a moved-from block has no bytes.
void release(RewindRing& ring, RingBlock&& block) {
    if (!ring.spare) ring.spare = std::make_unique<RingBlock>(std::move(block));
}

// Room at the newest end for a difference of `length` bytes.
RingBlock& block_for(RewindRing& ring, size_t length) {
    if (ring.blocks.empty() || ring.blocks.back().end + length + 8 > RingBlock::size) {
        if (ring.spare) {
            ring.blocks.push_back(std::move(*ring.spare));
            ring.spare.reset();
            // The spare still carries the offsets of its former use.
            ring.blocks.back().begin = ring.blocks.back().end = 0;
        } else {
            ring.blocks.emplace_back();
        }
    }
    return ring.blocks.back();
}

void drop_oldest_difference(RewindRing& ring) {
    RingBlock& front = ring.blocks.front();
    // The leading length leads to the next difference. No other frame is rebuilt through the
    // oldest one, so nothing needs applying.
    front.begin += load<uint32_t>(front.bytes.get() + front.begin) + 8;
    if (front.begin == front.end) {
        release(ring, std::move(front));
        ring.blocks.pop_front();
    }
}

}  // namespace

void ring_push(RewindRing& ring, const BoardSnapshot& snapshot) {
    Words now;
    to_words(snapshot, now);
    if (ring.frames > 0) {
        // What turns this frame back into the one before it.
        std::array<uint8_t, max_difference_size> difference;
        // Must run before `newest` is overwritten below.
        const size_t length = encode_difference(ring.newest, now, difference.data());
        RingBlock& block = block_for(ring, length);
        uint8_t* at = store(block.bytes.get() + block.end, static_cast<uint32_t>(length));
        std::memcpy(at, difference.data(), length);
        store(at + length, static_cast<uint32_t>(length));
        block.end += length + 8;
    }
    ring.newest = now;
    ring.game = snapshot.game;
    ring.rom_crc = snapshot.rom_crc;
    if (++ring.frames > ring.capacity) {
        drop_oldest_difference(ring);
        --ring.frames;
    }
}

bool ring_pop(RewindRing& ring, BoardSnapshot& out) {
    if (ring.frames == 0) return false;
    SnapshotPayload payload;
    std::memcpy(payload.data(), ring.newest.data(), payload.size());
    if (!decode_payload(payload, out)) return false;  // cannot happen: we encoded it
    out.game = ring.game;
    out.rom_crc = ring.rom_crc;
    // The last frame has no difference behind it; `newest` then goes stale, and ring_push ignores
    // it while frames is 0.
    if (--ring.frames > 0) {
        RingBlock& back = ring.blocks.back();
        // With one 20-byte difference in the block, end is 28: the trailing length is read at 24,
        // end falls to 0 and the runs start at 4.
        const uint32_t length = load<uint32_t>(back.bytes.get() + back.end - 4);
        back.end -= length + 8;
        apply_difference(ring.newest, back.bytes.get() + back.end + 4, length);
        if (back.end == back.begin) {
            release(ring, std::move(back));
            ring.blocks.pop_back();
        }
    }
    return true;
}

void ring_clear(RewindRing& ring) {
    while (!ring.blocks.empty()) {
        release(ring, std::move(ring.blocks.back()));
        ring.blocks.pop_back();
    }
    ring.frames = 0;
}

size_t ring_bytes(const RewindRing& ring) {
    return (ring.blocks.size() + (ring.spare ? 1 : 0)) * RingBlock::size + sizeof ring;
}
