// A sample as every source hands it over: decoded, in the layout the library's
// SAMPLE holds, before it becomes one (sample_bank.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The effects use nine samples, numbered as the sound triggers use them: 0 the
// looping saucer, 1 the shot, 2 the player's explosion, 3 an invader hit, 4-7 the
// four march notes, 8 the saucer hit.
inline constexpr int sample_bank_samples = 9;

struct DecodedSample {
    int bits = 8;         // 8 or 16
    bool stereo = false;  // frames of two channels, left first
    int freq = 0;         // frames a second; the library plays the sample at this rate
    size_t frames = 0;
    // frames x channels x bits / 8 bytes, unsigned (silence is 0x80 or 0x8000),
    // 16-bit values in the host's byte order.
    std::vector<uint8_t> data;
};

using SampleSet = std::array<DecodedSample, sample_bank_samples>;
