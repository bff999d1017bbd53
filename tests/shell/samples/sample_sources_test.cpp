// Where the game's samples come from, in order (vexmoor.dat; samples/<set>/ then
// samples/<set>.zip; the same for samples/invaders; our own nine built in), and
// each source's samples as the library's SAMPLEs, against what libsndfile
// decodes from the same files and, for plain PCM, against the library's own
// WAV loader.
#include "shell/samples/sample_sources.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library_core.h"
#include "scratch_dir.h"
#include "shell/samples/builtin_samples.h"
#include "shell/samples/sample_set.h"

namespace {

using Bytes = std::vector<unsigned char>;

void le(Bytes& b, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k)
        b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// A WAV file: PCM of `width` bytes a value (format 1), or 32-bit float (format 3).
Bytes wav(int channels, int width, int rate, const Bytes& frames, int format = 1) {
    Bytes b;
    auto text = [&b](const char* t) {
        for (; *t; ++t)
            b.push_back(static_cast<unsigned char>(*t));
    };
    text("RIFF");
    le(b, static_cast<uint32_t>(36 + frames.size()), 4);
    text("WAVEfmt ");
    le(b, 16, 4);
    le(b, static_cast<uint32_t>(format), 2);
    le(b, static_cast<uint32_t>(channels), 2);
    le(b, static_cast<uint32_t>(rate), 4);
    le(b, static_cast<uint32_t>(rate * channels * width), 4);
    le(b, static_cast<uint32_t>(channels * width), 2);
    le(b, static_cast<uint32_t>(8 * width), 2);
    text("data");
    le(b, static_cast<uint32_t>(frames.size()), 4);
    b.insert(b.end(), frames.begin(), frames.end());
    return b;
}

Bytes ramp(size_t bytes, int seed) {
    Bytes b;
    for (size_t k = 0; k < bytes; ++k)
        b.push_back(static_cast<unsigned char>((k * static_cast<size_t>(seed + 3) + k / 5) % 256));
    return b;
}

// Sample k of a set at `rate`: the formats of players' sets in turn, 8-bit mono
// first, so that every source gives samples that tell it apart.
Bytes set_file(int k, int rate) {
    const int frames = 41 + k;  // odd and even lengths: an odd chunk has a pad byte after it
    switch (k % 6) {
    case 0: return wav(1, 1, rate, ramp(frames, k));
    case 1: return wav(1, 2, rate, ramp(2 * frames, k));
    case 2: return wav(2, 1, rate, ramp(2 * frames, k));
    case 3: return wav(2, 2, rate, ramp(4 * frames, k));
    case 4: return wav(1, 3, rate, ramp(3 * frames, k));
    default: {
        Bytes floats;
        for (int f = 0; f < frames; ++f) {
            float v = static_cast<float>(f % 17 - 8) / 8.5f;
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            le(floats, bits, 4);
        }
        return wav(1, 4, rate, floats, 3);
    }
    }
}

void write_folder(const std::string& folder, int rate) {
    for (int k = 0; k < sample_bank_samples; ++k)
        write_file(folder + "/" + sample_file_name(k), set_file(k, rate));
}

// An archive written by libzip, the nine files deflated at its top level.
void write_zip(const std::string& path, int rate) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    std::vector<Bytes> files;
    files.reserve(sample_bank_samples);
    for (int k = 0; k < sample_bank_samples; ++k) {
        files.push_back(set_file(k, rate));
        zip_source_t* source = zip_source_buffer(archive, files.back().data(), files.back().size(), 0);
        ASSERT_GE(zip_file_add(archive, sample_file_name(k).c_str(), source, 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// vexmoor.dat of nine 8-bit samples at 11025 a second, made with dat.
void write_bank() {
    std::string command = std::string(DAT_TOOL) + " vexmoor.dat -a -t SAMP";
    for (int k = 0; k < sample_bank_samples; ++k) {
        const std::string name = "bank" + std::to_string(k) + ".wav";
        write_file(name, wav(1, 1, 11025, ramp(20 + k, k)));
        command += " " + name;
    }
    ASSERT_EQ(std::system((command + " > /dev/null 2>&1").c_str()), 0);
    for (int k = 0; k < sample_bank_samples; ++k)
        std::filesystem::remove("bank" + std::to_string(k) + ".wav");
}

// What libsndfile decodes from `file`, channels averaged, as the library keeps
// samples: unsigned, 8 bits when the file is 8-bit PCM, else 16.
struct Decoded {
    int bits;
    int freq;
    std::vector<int> values;
};

Decoded libsndfile_decoding(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr)
        return {};
    std::vector<short> all(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(f, all.data(), info.frames), info.frames);
    sf_close(f);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool eight = subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8;
    Decoded d{eight ? 8 : 16, info.samplerate, {}};
    for (sf_count_t k = 0; k < info.frames; ++k) {
        int sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += all[static_cast<size_t>(k * info.channels + c)];
        const int v = sum / info.channels;
        d.values.push_back(eight ? (v >> 8) + 128 : v + 32768);
    }
    return d;
}

std::vector<int> values_of(const SAMPLE* s) {
    std::vector<int> out;
    for (unsigned long k = 0; k < s->len * (s->stereo ? 2 : 1); ++k)
        out.push_back(s->bits == 8 ? static_cast<const uint8_t*>(s->data)[k] : static_cast<const uint16_t*>(s->data)[k]);
    return out;
}

// The fields that create_sample gives every sample, and playing relies on.
void expect_made_fields(const SAMPLE* s) {
    EXPECT_EQ(s->stereo, 0);
    EXPECT_EQ(s->priority, 128);
    EXPECT_EQ(s->loop_start, 0u);
    EXPECT_EQ(s->loop_end, s->len);
}

// The bank holds, as sample k, what libsndfile decodes from file k.
void expect_files(DATAFILE* bank, const std::vector<std::string>& files) {
    ASSERT_NE(bank, nullptr);
    for (int k = 0; k < sample_bank_samples; ++k) {
        SCOPED_TRACE(files[static_cast<size_t>(k)]);
        ASSERT_EQ(bank[k].type, DAT_SAMPLE);
        const auto* s = static_cast<const SAMPLE*>(bank[k].dat);
        const Decoded d = libsndfile_decoding(files[static_cast<size_t>(k)]);
        EXPECT_EQ(s->bits, d.bits);
        EXPECT_EQ(s->freq, d.freq);
        EXPECT_EQ(s->len, d.values.size());
        expect_made_fields(s);
        EXPECT_EQ(values_of(s), d.values);
    }
    EXPECT_EQ(bank[sample_bank_samples].type, DAT_END);
}

std::vector<std::string> folder_files(const std::string& folder) {
    std::vector<std::string> files;
    for (int k = 0; k < sample_bank_samples; ++k)
        files.push_back(folder + "/" + sample_file_name(k));
    return files;
}

// The game's samples as start-up loads them; nullptr, with the reason shown,
// when they are refused.
DATAFILE* load_samples(const char* set) {
    auto loaded = load_game_samples(set);
    EXPECT_TRUE(loaded) << loaded.why;
    return loaded ? *loaded : nullptr;
}

struct SampleSources : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { start_library_core(); }
};

TEST_F(SampleSources, TheFirstSourceThereIsUsed) {
    enum Source { bank, own_folder, own_zip, invaders_folder, invaders_zip, builtin };
    const int rates[] = {11025, 16000, 24000, 32000, 44100};
    const struct {
        const char* what;
        const char* set;
        std::vector<Source> present;
        Source used;
    } cases[] = {
        {"the bank before every set", "einv", {bank, own_folder, own_zip, invaders_folder, invaders_zip}, bank},
        {"the game's folder before its archive", "einv", {own_folder, own_zip, invaders_folder}, own_folder},
        {"the game's archive before samples/invaders", "einv", {own_zip, invaders_folder, invaders_zip}, own_zip},
        {"only samples/invaders, for game 3", "einv", {invaders_folder, invaders_zip}, invaders_folder},
        {"only samples/invaders.zip, for game 3", "einv", {invaders_zip}, invaders_zip},
        {"game 0's own folder is samples/invaders", "invaders", {invaders_folder}, invaders_folder},
        {"another game's set is not this game's", "einv", {}, builtin},
        {"nothing: the built-in set", "cosmicmo", {}, builtin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("samples");
        std::filesystem::remove("vexmoor.dat");
        for (Source s : c.present) {
            switch (s) {
            case bank: write_bank(); break;
            case own_folder: write_folder(std::string("samples/") + c.set, rates[s]); break;
            case own_zip: write_zip(std::string("samples/") + c.set + ".zip", rates[s]); break;
            case invaders_folder: write_folder("samples/invaders", rates[s]); break;
            case invaders_zip: write_zip("samples/invaders.zip", rates[s]); break;
            case builtin: break;
            }
        }
        if (c.present.empty())
            write_folder("samples/invdelux", rates[own_folder]);  // another game's
        DATAFILE* loaded = load_samples(c.set);
        ASSERT_NE(loaded, nullptr);
        const auto* first = static_cast<const SAMPLE*>(loaded[0].dat);
        if (c.used == builtin)
            EXPECT_EQ(first->len, 4410u);  // the demo's saucer: 0.2 s at 22050 a second
        else
            EXPECT_EQ(first->freq, rates[c.used]);
        unload_datafile(loaded);
    }
}

TEST_F(SampleSources, FolderAndArchiveSamplesAreWhatLibsndfileDecodes) {
    write_folder("samples/einv", 22050);
    DATAFILE* folder = load_samples("einv");
    expect_files(folder, folder_files("samples/einv"));
    unload_datafile(folder);

    // The archive's members are the same files: written out, they decode the same.
    std::filesystem::rename("samples/einv", "unpacked");
    write_zip("samples/einv.zip", 22050);
    DATAFILE* archive = load_samples("einv");
    expect_files(archive, folder_files("unpacked"));
    unload_datafile(archive);
}

// 8- and 16-bit mono PCM, as plain as sample files come: the very SAMPLE that the
// library's own WAV loader makes of our files, field for field and byte for byte.
TEST_F(SampleSources, PlainPcmSamplesAreTheLibrarysOwn) {
    write_folder("samples/invaders", 11025);
    DATAFILE* bank = load_samples("invaders");
    ASSERT_NE(bank, nullptr);
    for (int k : {0, 1, 6, 7}) {
        SCOPED_TRACE(k);
        const std::string path = "samples/invaders/" + sample_file_name(k);
        SAMPLE* theirs = load_wav(path.c_str());
        ASSERT_NE(theirs, nullptr);
        const auto* ours = static_cast<const SAMPLE*>(bank[k].dat);
        EXPECT_EQ(ours->bits, theirs->bits);
        EXPECT_EQ(ours->stereo, theirs->stereo);
        EXPECT_EQ(ours->freq, theirs->freq);
        EXPECT_EQ(ours->priority, theirs->priority);
        EXPECT_EQ(ours->len, theirs->len);
        EXPECT_EQ(ours->loop_start, theirs->loop_start);
        EXPECT_EQ(ours->loop_end, theirs->loop_end);
        EXPECT_EQ(ours->param, theirs->param);
        EXPECT_EQ(values_of(ours), values_of(theirs));
        destroy_sample(theirs);
    }
    // The 8-bit mono file's frames are its data bytes, unchanged.
    const Bytes file = read_file("samples/invaders/0.wav");
    const auto* first = static_cast<const SAMPLE*>(bank[0].dat);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), static_cast<const uint8_t*>(first->data)));
    unload_datafile(bank);
}

// The built-in set is the demo's nine generated samples, linked in unchanged.
TEST_F(SampleSources, TheBuiltInSetIsTheDemosSamples) {
    const char* const names[] = {"00_saucer", "01_shot", "02_player_hit", "03_alien_hit", "04_march_1",
                                 "05_march_2", "06_march_3", "07_march_4", "08_saucer_hit"};
    std::vector<std::string> files;
    for (int k = 0; k < sample_bank_samples; ++k) {
        files.push_back(std::string(DEMO_SAMPLE_DIR) + "/" + names[k] + ".wav");
        const Bytes demo = read_file(files.back());
        EXPECT_TRUE(std::equal(demo.begin(), demo.end(), builtin_sample_files[k].begin(), builtin_sample_files[k].end()))
            << names[k];
    }
    DATAFILE* bank = load_samples("invrvnge");
    expect_files(bank, files);
    unload_datafile(bank);
}

}  // namespace
