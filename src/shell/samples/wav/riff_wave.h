// Our own walk of a WAV file's structure, done before any decoder sees a byte of
// it. A WAV file is a RIFF chunk of form WAVE: "RIFF", its size, "WAVE", then
// chunks, each a four-letter id, a size (little-endian 32-bit) and that many
// bytes, followed by one pad byte when the size is odd. A LIST chunk holds a
// four-letter type and chunks of its own in the same way. The fmt chunk says how
// the frames are coded, the data chunk holds them.
//
// Called by the WAV decoder (wav_sample.h) during start-up, on the main
// thread; it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/samples/checked.h"

// How the data chunk's frames are coded, with the WAV format tags.
enum class WaveCoding : uint16_t { pcm = 1, ieee_float = 3, a_law = 6, mu_law = 7 };

struct WaveLayout {
    WaveCoding coding = WaveCoding::pcm;
    int channels = 0;
    int rate = 0;        // frames a second
    int bits = 0;        // of one value: PCM 8, 16, 24 or 32; float 32 or 64; A-law and µ-law 8
    size_t frames = 0;   // whole frames in the data chunk (a part of one at its end is left out)
    std::span<const uint8_t> data;  // exactly those frames' bytes, inside the file's bytes

    size_t frame_bytes() const { return static_cast<size_t>(channels) * static_cast<size_t>(bits / 8); }
    // The bytes of one value once decoded: 8-bit PCM stays 8-bit, every other
    // coding becomes 16-bit.
    size_t decoded_value_bytes() const { return coding == WaveCoding::pcm && bits == 8 ? 1 : 2; }
};

// The layout of the WAV file whose bytes are `file`, or why it is refused:
// - it is not "RIFF" ... "WAVE" (RIFX, RF64, Wave64, AIFF, Ogg, FLAC and every
//   other format included, whatever the file's name);
// - a chunk, or the RIFF chunk itself, states more bytes than the file holds or
//   than its parent chunk holds (a pad byte that is missing at the very end of
//   the file is fine), bytes are left in a chunk that make no chunk, or LIST
//   chunks nest more than 8 deep;
// - there is not exactly one fmt chunk and one data chunk, the fmt first;
// - the fmt chunk is not PCM of 8, 16, 24 or 32 bits, IEEE float of 32 or 64,
//   A-law or µ-law of 8 (plain, or WAVE_FORMAT_EXTENSIBLE of those), of at least
//   one channel at 1..sample_max_freq frames a second, its block size that of its
//   channels and bits;
// - the data chunk holds no whole frame, or its frames decoded with all their
//   channels (1 byte a value for 8-bit PCM, 2 for every other coding) would
//   take more than sample_file_max_bytes.
// What other chunks hold is not looked at.
Checked<WaveLayout> walk_riff_wave(std::span<const uint8_t> file);
