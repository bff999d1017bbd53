/*
 * Feeds arbitrary bytes to the replay decoder and checks that whatever it accepts survives being
 * encoded and decoded again. One entry point passes the bytes as they are; the other recomputes
 * the checksums in a copy first, so that altered input can get past the CRC checks to the parsing
 * behind them. Both end in the same round trip, which aborts on a mismatch; a rejected input just
 * gives false.
 */
#include "replay_file_input.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "board/crc32.h"
#include "board/replay_format.h"

namespace {

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(b[at + k]) << 8 * k;
    return v;
}

void put_crc(std::vector<uint8_t>& b, size_t from, size_t at) {
    const uint32_t crc = crc32_of(std::span(b).subspan(from, at - from));
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(crc >> 8 * k);
}

// The layout of replay_format.h, followed as far as the bytes go.
void reseal(std::vector<uint8_t>& b) {
    if (b.size() < 12) return;
    // With b[11] = 2 and a length byte of 5, at goes to 24, then 38, and the first CRC covers
    // bytes 0 to 37.
    size_t at = 12 + size_t{b[11]} * 6;
    if (at >= b.size()) return;
    at += 1 + size_t{b[at]} + 8;
    if (at + 4 > b.size()) return;
    put_crc(b, 0, at);
    at += 4;
    while (at < b.size() && b[at] == 'S') {
        const size_t start = at;
        if (at + 23 > b.size()) return;
        at += 1 + 4 + 2 + 8 + 4;
        const size_t packed = le(b, at, 4);
        at += 4;
        // Testing packed alone first keeps the sum from wrapping where size_t has 32 bits.
        if (packed > b.size() || at + packed + 12 > b.size()) return;
        at += packed + 8;
        put_crc(b, start, at);
        at += 4;
    }
    // Comes last, since this CRC also covers the ones written above.
    if (b.size() >= 4 && at + 13 <= b.size()) put_crc(b, 0, b.size() - 4);
}

}  // namespace

bool replay_file_input_loads(const uint8_t* data, size_t size) {
    Replay replay;
    if (decode_replay_file(std::span(data, size), replay).check != ReplayCheck::good) return false;
    const std::vector<uint8_t> again = encode_replay_file(replay);
    Replay back;
    const ReplayRead read = decode_replay_file(again, back);
    if (read.check != ReplayCheck::good || !(back == replay) || encode_replay_file(back) != again) {
        std::fprintf(stderr, "an accepted replay does not come back as it was: %s\n", read.detail.c_str());
        std::abort();
    }
    return true;
}

bool replay_file_input_loads_resealed(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    reseal(bytes);
    return replay_file_input_loads(bytes.data(), bytes.size());
}
