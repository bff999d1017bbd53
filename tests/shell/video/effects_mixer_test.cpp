// The offline mixer: where a voice starts and ends, its rate, its loop and its
// stop, and the volume and headroom it plays at.
#include "shell/video/effects_mixer.h"

#include <allegro.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A constant level of `frames` frames at `rate`, 8-bit.
struct Tone {
    std::vector<uint8_t> data;
    SAMPLE sample{};
    Tone(size_t frames, int rate, uint8_t level) : data(frames, level) {
        sample.bits = 8;
        sample.freq = rate;
        sample.len = frames;
        sample.loop_end = frames;
        sample.data = data.data();
    }
};

std::vector<float> mixed(EffectsMixer& mixer, size_t frames) {
    std::vector<float> out(frames, 0.0f);
    mixer.mix(out);
    return out;
}

// The frames of `out` that sound (not 0).
size_t sounding(const std::vector<float>& out) {
    size_t n = 0;
    for (const float v : out) n += v != 0.0f;
    return n;
}

TEST(EffectsMixer, SampleAtItsOwnRate) {
    Tone half_rate(100, 24000, 0xC0);
    EffectsMixer mixer;
    mixer.samples[1] = mixer_sample_of(half_rate.sample);
    mixer.start(1, 255, false);
    const auto out = mixed(mixer, 400);
    // 100 frames at 24 kHz last 200 frames at 48 kHz; the last one fades to silence.
    EXPECT_EQ(sounding(out), 200u);
    EXPECT_FLOAT_EQ(out[0], 0.5f * 0.5f);  // level 0x40 above the middle, at half headroom
    EXPECT_TRUE(mixer.voices.empty());
}

TEST(EffectsMixer, StartsOverlapAndStopEndsEveryVoiceOfItsSample) {
    Tone tone(1000, 48000, 0xA0);
    EffectsMixer mixer;
    for (auto& s : mixer.samples) s = mixer_sample_of(tone.sample);
    mixer.start(4, 255, false);
    const auto one = mixed(mixer, 10);
    mixer.start(4, 255, false);
    mixer.start(5, 51, false);
    const auto three = mixed(mixer, 10);
    EXPECT_FLOAT_EQ(three[0], 2 * one[0] + one[0] / 5);
    mixer.stop(4);
    const auto after = mixed(mixer, 10);
    EXPECT_FLOAT_EQ(after[0], one[0] / 5);
    mixer.stop(5);
    EXPECT_EQ(sounding(mixed(mixer, 10)), 0u);
}

TEST(EffectsMixer, LoopingVoicePlaysUntilStopped) {
    Tone tone(30, 48000, 0xFF);
    EffectsMixer mixer;
    mixer.samples[0] = mixer_sample_of(tone.sample);
    mixer.start(0, 128, true);
    EXPECT_EQ(sounding(mixed(mixer, 1000)), 1000u);
    mixer.stop(0);
    EXPECT_EQ(sounding(mixed(mixer, 10)), 0u);
}

TEST(EffectsMixer, LoudVoicesAreClippedAndEmptySamplesSoundNothing) {
    Tone full(100, 48000, 0xFF);
    EffectsMixer mixer;
    mixer.samples[2] = mixer_sample_of(full.sample);
    for (int k = 0; k < 4; ++k) mixer.start(2, 255, false);
    mixer.start(3, 255, false);  // no frames
    EXPECT_EQ(mixer.voices.size(), 4u);
    EXPECT_FLOAT_EQ(mixed(mixer, 1)[0], 1.0f);
}

TEST(EffectsMixer, SixteenBitStereoIsMixedDown) {
    std::vector<uint16_t> data{0x8000 + 0x4000, 0x8000 - 0x4000, 0xC000, 0xC000};
    SAMPLE s{};
    s.bits = 16;
    s.stereo = 1;
    s.freq = 48000;
    s.len = 2;
    s.loop_end = 2;
    s.data = data.data();
    const MixerSample m = mixer_sample_of(s);
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_FLOAT_EQ(m.frames[0], 0.0f);
    EXPECT_FLOAT_EQ(m.frames[1], 0.5f);
}

}  // namespace
