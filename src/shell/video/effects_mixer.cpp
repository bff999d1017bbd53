// The offline mixer of the replay's video: linear interpolation at each sample's
// own rate, volumes as the library takes them (255 whole), and headroom for a
// few voices at once.
#include "shell/video/effects_mixer.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>

namespace {

// Each voice at half its level, so that two loud effects together stay under
// full scale; more than that is clipped.
constexpr float voice_headroom = 0.5f;

float frame_value(const SAMPLE& s, size_t frame) {
    const int channels = s.stereo ? 2 : 1;
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
        const size_t i = frame * channels + c;
        if (s.bits == 16) sum += (static_cast<const uint16_t*>(s.data)[i] - 32768.0f) / 32768.0f;
        else sum += (static_cast<const uint8_t*>(s.data)[i] - 128.0f) / 128.0f;
    }
    return sum / channels;
}

}  // namespace

MixerSample mixer_sample_of(const SAMPLE& s) {
    MixerSample m;
    m.rate = s.freq;
    if (s.data == nullptr || (s.bits != 8 && s.bits != 16) || s.freq <= 0) return m;
    m.frames.resize(s.len);
    for (size_t f = 0; f < s.len; ++f) m.frames[f] = frame_value(s, f);
    m.loop_start = std::min<size_t>(s.loop_start, s.len);
    m.loop_end = s.loop_end > m.loop_start && s.loop_end <= s.len ? s.loop_end : s.len;
    return m;
}

void EffectsMixer::start(uint8_t sample, uint8_t volume, bool loop) {
    if (sample >= samples.size() || samples[sample].frames.empty()) return;
    voices.push_back({sample, 0.0, volume / 255.0f * voice_headroom, loop});
}

void EffectsMixer::stop(uint8_t sample) {
    std::erase_if(voices, [sample](const Voice& v) { return v.sample == sample; });
}

void EffectsMixer::mix(std::span<float> out) {
    for (Voice& v : voices) {
        const MixerSample& s = samples[v.sample];
        const double step = static_cast<double>(s.rate) / rate;
        const size_t end = v.loop ? s.loop_end : s.frames.size();
        for (float& o : out) {
            if (v.position >= static_cast<double>(end)) {
                if (!v.loop || s.loop_end <= s.loop_start) break;
                v.position -= static_cast<double>(s.loop_end - s.loop_start);
            }
            const size_t i = static_cast<size_t>(v.position);
            const float frac = static_cast<float>(v.position - static_cast<double>(i));
            // The frame after the last is the loop's first while looping, silence else.
            const float next = i + 1 < end ? s.frames[i + 1] : (v.loop ? s.frames[s.loop_start] : 0.0f);
            o += v.gain * (s.frames[i] + (next - s.frames[i]) * frac);
            v.position += step;
        }
    }
    std::erase_if(voices, [this](const Voice& v) {
        const MixerSample& s = samples[v.sample];
        return !(v.loop && s.loop_end > s.loop_start) && v.position >= static_cast<double>(s.frames.size());
    });
    for (float& o : out) o = std::clamp(o, -1.0f, 1.0f);
}
