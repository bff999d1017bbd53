// Our sound driver under the library's own install_sound and play_sample, on the
// real X system (a private Xvfb, screen/run_with_xvfb.py), its output SDL's disk
// one: a file of the frames mixed, signed 16-bit stereo at 44100 Hz, read back
// once the sound is removed. The disk output runs a little faster than the
// clock, so the checks count frames in the file, not time.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "env_setting.h"
#include "shell/sound/sound_output.h"

namespace {

constexpr int device_rate = sound_mix_rate;
constexpr int loud = 2000;                        // far above the mixer's rounding

struct Stretch {
    int start;   // first frame of a loud stretch
    int length;  // frames in it
};

class SoundOutput : public ::testing::Test {
protected:
    std::string file = "/tmp/vexmoor-sound-output-" + std::to_string(getpid()) + ".raw";
    EnvSetting driver{"SDL_AUDIODRIVER", "disk"};
    EnvSetting output{"SDL_DISKAUDIOFILE", file.c_str()};

    void TearDown() override {
        remove_sound();
        std::remove(file.c_str());
    }

    // The left channel of what was written, once the sound is removed.
    std::vector<int16_t> played() {
        remove_sound();
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<int16_t> left;
        for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
            int16_t v;
            std::memcpy(&v, bytes.data() + k, 2);
            left.push_back(v);
        }
        return left;
    }

    static std::vector<Stretch> loud_runs(const std::vector<int16_t>& frames) {
        std::vector<Stretch> runs;
        for (int k = 0; k < static_cast<int>(frames.size()); ++k) {
            if (std::abs(frames[k]) < loud) continue;
            if (runs.empty() || runs.back().start + runs.back().length != k) runs.push_back({k, 0});
            ++runs.back().length;
        }
        return runs;
    }
};

// A sample of one loud value throughout, so that it shows as one unbroken stretch.
SAMPLE* constant_sample(int bits, int rate, int frames) {
    SAMPLE* s = create_sample(bits, FALSE, rate, frames);
    if (bits == 8) std::memset(s->data, 0xF0, static_cast<size_t>(frames));
    else
        for (int k = 0; k < frames; ++k) static_cast<uint16_t*>(s->data)[k] = 0xF000;  // unsigned, as the library keeps them
    return s;
}

TEST_F(SoundOutput, AutodetectPicksOursAndPlaysEachSampleOnceAtItsOwnRate) {
    ASSERT_EQ(install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr), 0) << allegro_error;
    EXPECT_EQ(digi_card, sound_output_id());
    struct Case {
        int bits, rate, frames;
    };
    const Case cases[] = {{8, 11025, 1103}, {16, 44100, 2205}, {16, 22050, 4410}, {16, 8000, 800}};
    std::vector<SAMPLE*> samples;
    for (const Case& c : cases) {
        samples.push_back(constant_sample(c.bits, c.rate, c.frames));
        play_sample(samples.back(), 255, 128, 1000, FALSE);
        rest(350);
    }
    const auto runs = loud_runs(played());
    ASSERT_EQ(runs.size(), std::size(cases));
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(k);
        const double expected = static_cast<double>(cases[k].frames) * device_rate / cases[k].rate;
        // The mixer steps in 256ths of a frame, rounded down: exact at these rates
        // but 8000 Hz, which plays 0.9 % slow (46 / 256 for 46.4 / 256 a frame).
        const double slow = cases[k].rate == 8000 ? (8000.0 * 256 / device_rate) / 46 : 1.0;
        EXPECT_NEAR(runs[k].length, expected * slow, 2.0);
    }
    for (SAMPLE* s : samples) destroy_sample(s);
}

TEST_F(SoundOutput, ALoopPlaysUntilStoppedAndTwoVoicesMix) {
    ASSERT_EQ(install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr), 0) << allegro_error;
    SAMPLE* loop = constant_sample(16, device_rate, 441);  // 10 ms
    SAMPLE* once = constant_sample(16, device_rate, 4410);
    play_sample(loop, 128, 128, 1000, TRUE);
    rest(100);
    play_sample(once, 128, 128, 1000, FALSE);  // over the loop: louder while both play
    rest(200);
    stop_sample(loop);
    rest(100);
    const auto frames = played();
    const auto runs = loud_runs(frames);
    ASSERT_EQ(runs.size(), 1u);
    // Looped well past its 441 frames, then silent to the end once stopped.
    EXPECT_GT(runs[0].length, 10 * 441);
    const int end = runs[0].start + runs[0].length;
    EXPECT_GE(static_cast<int>(frames.size()) - end, device_rate / 40);
    for (size_t k = end; k < frames.size(); ++k) ASSERT_EQ(frames[k], 0) << "frame " << k << " after the stop";
    // While the one-shot plays the two add up.
    int louder = 0;
    for (int k = runs[0].start; k < end; ++k) louder += std::abs(frames[k]) > 1.5 * std::abs(frames[runs[0].start]);
    EXPECT_NEAR(louder, 4410, 2);
    destroy_sample(loop);
    destroy_sample(once);
}

TEST_F(SoundOutput, AnOutputThatCannotOpenFailsInstallSoundWithItsReason) {
    const EnvSetting missing{"SDL_AUDIODRIVER", "nonesuch"};
    EXPECT_EQ(install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr), -1);
    EXPECT_NE(std::strstr(allegro_error, "nonesuch"), nullptr) << allegro_error;
    // Ours was the driver tried, and no other after it.
    EXPECT_EQ(digi_card, sound_output_id());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (allegro_init() != 0) {
        std::fprintf(stderr, "cannot start Allegro on the X system (is DISPLAY set?)\n");
        return 1;
    }
    install_timer();
    register_sound_output();
    return RUN_ALL_TESTS();
}
