// The board's nine effects mixed offline into a sound track for a replay's video:
// the starts and stops the sound triggers make (told through their observer,
// sound_triggers.h), each at its instant, each sample at its own rate, the looping
// one until stopped; a start never cuts an earlier playback of the same sample, a
// stop ends every voice of its sample. Plain data, no library and no clock, on the
// emulation thread between two frames of the video.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct SAMPLE;

struct MixerSample {
    std::vector<float> frames;  // -1..1
    int rate = 0;               // frames a second
    size_t loop_start = 0;      // a looping voice plays [loop_start, loop_end) again and again
    size_t loop_end = 0;
};

// A library SAMPLE (8 or 16 bits, unsigned, mono or stereo: mixed down) as one.
MixerSample mixer_sample_of(const SAMPLE& sample);

struct EffectsMixer {
    int rate = 48000;                     // the track's frames a second
    std::array<MixerSample, 9> samples;   // indexed as sample_bank
    struct Voice {
        uint8_t sample;
        double position;  // in the sample's frames
        float gain;
        bool loop;
    };
    std::vector<Voice> voices;

    // volume 0-255 as the triggers give it. A sample without frames sounds nothing.
    void start(uint8_t sample, uint8_t volume, bool loop);
    void stop(uint8_t sample);
    // Adds the voices' next out.size() frames into out (a mono track), clipped to
    // -1..1, and moves them on; a voice that has played to its end goes.
    void mix(std::span<float> out);
};
