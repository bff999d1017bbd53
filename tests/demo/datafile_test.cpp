// The demo's sample bank as the library reads it: nine samples in trigger order,
// each the generator's WAV file unchanged, none clipped, the saucer's loop seamless.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const sample_names[9] = {"00_saucer", "01_shot", "02_player_hit", "03_alien_hit",
                                     "04_march_1", "05_march_2", "06_march_3", "07_march_4",
                                     "08_saucer_hit"};

// The PCM frames of one of the generator's 16-bit mono WAV files.
std::vector<int16_t> wav_frames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_GT(bytes.size(), 44u) << path;
    std::vector<int16_t> frames;
    for (size_t k = 44; k + 1 < bytes.size(); k += 2)
        frames.push_back(static_cast<int16_t>(bytes[k] | (bytes[k + 1] << 8)));
    return frames;
}

// A loaded 16-bit sample's frames as signed values (the library keeps them unsigned).
std::vector<int> signed_frames(const SAMPLE* s) {
    const auto* data = static_cast<const uint16_t*>(s->data);
    std::vector<int> out(s->len);
    for (unsigned long k = 0; k < s->len; ++k)
        out[k] = static_cast<int>(data[k]) - 0x8000;
    return out;
}

class SampleBank : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, std::atexit), 0);
        bank = load_datafile(DEMO_DATAFILE);
    }
    static void TearDownTestSuite() {
        if (bank)
            unload_datafile(bank);
        bank = nullptr;
    }
    static DATAFILE* bank;
};
DATAFILE* SampleBank::bank = nullptr;

TEST_F(SampleBank, HoldsExactlyNineSamplesInTriggerOrder) {
    ASSERT_NE(bank, nullptr) << "load_datafile failed for " << DEMO_DATAFILE;
    int count = 0;
    while (bank[count].type != DAT_END)
        ++count;
    ASSERT_EQ(count, 9);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(sample_names[k]);
        EXPECT_EQ(bank[k].type, DAT_SAMPLE);
        std::string expected = sample_names[k];
        for (char& c : expected)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(std::string(get_datafile_property(&bank[k], DAT_ID('N', 'A', 'M', 'E'))),
                  expected + "_WAV");
    }
}

TEST_F(SampleBank, EachSampleIsItsGeneratedWaveUnchanged) {
    ASSERT_NE(bank, nullptr);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(sample_names[k]);
        const auto* s = static_cast<const SAMPLE*>(bank[k].dat);
        EXPECT_EQ(s->bits, 16);
        EXPECT_EQ(s->stereo, 0);
        EXPECT_EQ(s->freq, 22050);
        const auto wav = wav_frames(std::string(DEMO_SAMPLE_DIR) + "/" + sample_names[k] + ".wav");
        const auto got = signed_frames(s);
        ASSERT_EQ(got.size(), wav.size());
        for (size_t i = 0; i < wav.size(); ++i)
            ASSERT_EQ(got[i], wav[i]) << "frame " << i;
    }
}

TEST_F(SampleBank, SamplesAreShortAudibleAndNotClipped) {
    ASSERT_NE(bank, nullptr);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(sample_names[k]);
        const auto* s = static_cast<const SAMPLE*>(bank[k].dat);
        EXPECT_LE(s->len, 2u * 22050u) << "longer than two seconds";
        int peak = 0;
        for (int v : signed_frames(s))
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 32768 / 2) << "too quiet";
        EXPECT_LT(peak, 32000) << "at or near full scale";
    }
}

// A one-shot begins and ends at silence (no click); the saucer's hum, which loops,
// runs from its last frame into its first as smoothly as between any two frames.
TEST_F(SampleBank, OneShotsStartAndEndQuietAndTheHumLoopsWithoutASeam) {
    ASSERT_NE(bank, nullptr);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(sample_names[k]);
        const auto f = signed_frames(static_cast<const SAMPLE*>(bank[k].dat));
        ASSERT_GT(f.size(), 2u);
        int largest_step = 0;
        for (size_t i = 1; i < f.size(); ++i)
            largest_step = std::max(largest_step, std::abs(f[i] - f[i - 1]));
        if (k == 0) {
            EXPECT_LE(std::abs(f.front() - f.back()), largest_step);
        } else {
            EXPECT_LT(std::abs(f.front()), 200);
            EXPECT_LT(std::abs(f.back()), 200);
        }
    }
}

}  // namespace
