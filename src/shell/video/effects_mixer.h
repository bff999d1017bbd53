// The board's nine effects mixed offline into a sound track, for the video of a
// replay: the same starts and stops the sound triggers make (sound_triggers.h,
// told through its observer), each at the instant the game made it, each sample
// at its own rate, the looping one looping until stopped.
//
// What it offers
//   MixerSample       one sample as the mixer plays it: its frames as floats, its
//                     rate and where its loop lies
//   mixer_sample_of   a library SAMPLE made into one (8 or 16 bits, unsigned, mono
//                     or stereo; stereo is mixed down)
//   EffectsMixer      the voices now sounding; start and stop as the triggers do
//                     (a start never cuts an earlier playback of the same sample;
//                     a stop ends every voice of its sample), and mix, which adds
//                     the next frames of every voice into a buffer
//
// Who calls it, on which thread
//   The video's renderer, on the emulation thread, between two frames of the
//   video. Plain data: no library, no clock.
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
