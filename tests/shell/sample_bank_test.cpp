#include "shell/sample_bank.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

void start_library_core() {
    static bool started = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    ASSERT_TRUE(started);
}

// ---- datafiles made by the library's own dat tool

// A mono 8-bit WAV file of `frames` samples.
Bytes wav(int frames, int seed) {
    auto le32 = [](Bytes& b, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<unsigned char>(v >> (8 * k)));
    };
    Bytes b{'R', 'I', 'F', 'F'};
    le32(b, 36 + frames);
    for (char c : std::string("WAVEfmt "))
        b.push_back(static_cast<unsigned char>(c));
    le32(b, 16);
    b.insert(b.end(), {1, 0, 1, 0});  // PCM, mono
    le32(b, 11025);
    le32(b, 11025);
    b.insert(b.end(), {1, 0, 8, 0});  // block align 1, 8 bits
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    le32(b, frames);
    for (int k = 0; k < frames; ++k)
        b.push_back(static_cast<unsigned char>(128 + (k * seed) % 60));
    return b;
}

// Runs dat to build `name` from `files` (added in order, as samples unless they
// end in .bin) with the given extra option ("", "-c1", "-c2").
void run_dat(const std::string& name, const std::vector<std::string>& files, const std::string& option) {
    std::string samples, data;
    for (const std::string& f : files)
        (f.ends_with(".bin") ? data : samples) += " " + f;
    std::string command = std::string(DAT_TOOL) + " " + option + " " + name;
    int status = 0;
    if (!data.empty())
        status |= std::system((command + " -a -t DATA" + data + " > /dev/null 2>&1").c_str());
    if (!samples.empty())
        status |= std::system((command + " -a -t SAMP" + samples + " > /dev/null 2>&1").c_str());
    ASSERT_EQ(status, 0) << command;
}

class SampleBankFiles : public ::testing::Test {
protected:
    ScratchDir dir;
    std::vector<std::string> samples;
    void SetUp() override {
        start_library_core();
        for (int k = 0; k < 10; ++k) {
            samples.push_back("s" + std::to_string(k) + ".wav");
            write_file(samples.back(), wav(12 + k, k + 1));
        }
        // dat keeps the objects sorted by name: A_BIN comes first, Z_BIN last.
        write_file("a.bin", {1, 2, 3, 4, 5});
        write_file("z.bin", {1, 2, 3, 4, 5});
    }
    std::vector<std::string> first(size_t n) const { return {samples.begin(), samples.begin() + n}; }
};

void expect_loads_nine(const char* path) {
    DATAFILE* bank = load_sample_bank(path);
    ASSERT_NE(bank, nullptr) << path;
    for (int k = 0; k < sample_bank_samples; ++k) {
        EXPECT_EQ(bank[k].type, DAT_SAMPLE);
        const auto* s = static_cast<const SAMPLE*>(bank[k].dat);
        EXPECT_EQ(s->len, static_cast<unsigned long>(12 + k));
        EXPECT_EQ(s->bits, 8);
        EXPECT_EQ(s->freq, 11025);
    }
    unload_datafile(bank);
}

TEST_F(SampleBankFiles, WholeFilesLoadPlainAndCompressed) {
    for (const char* option : {"", "-c1", "-c2"}) {
        const std::string name = std::string("bank") + option + ".dat";
        run_dat(name, first(9), option);
        EXPECT_TRUE(sample_datafile_sound(name.c_str())) << option;
        expect_loads_nine(name.c_str());
    }
}

TEST_F(SampleBankFiles, EveryTruncationIsRefused) {
    for (const char* option : {"", "-c1", "-c2"}) {
        SCOPED_TRACE(std::string("dat ") + option);
        run_dat("whole.dat", first(9), option);
        const Bytes whole = read_file("whole.dat");
        ASSERT_GT(whole.size(), 100u);
        for (size_t length = 0; length < whole.size(); ++length) {
            write_file("cut.dat", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
            EXPECT_FALSE(sample_datafile_sound("cut.dat")) << "cut to " << length << " bytes";
            DATAFILE* bank = load_sample_bank("cut.dat");
            EXPECT_EQ(bank, nullptr) << "cut to " << length << " bytes";
            if (bank)
                unload_datafile(bank);
        }
        std::filesystem::remove("whole.dat");
    }
}

TEST_F(SampleBankFiles, NineSamplesMustComeFirst) {
    run_dat("eight.dat", first(8), "");
    EXPECT_FALSE(sample_datafile_sound("eight.dat"));
    EXPECT_EQ(load_sample_bank("eight.dat"), nullptr);

    auto data_first = first(8);
    data_first.push_back("a.bin");
    run_dat("data_first.dat", data_first, "");
    EXPECT_FALSE(sample_datafile_sound("data_first.dat"));

    auto data_last = first(9);
    data_last.push_back("z.bin");
    run_dat("data_last.dat", data_last, "");  // further objects are ignored
    expect_loads_nine("data_last.dat");

    run_dat("ten.dat", first(10), "-c1");
    expect_loads_nine("ten.dat");
}

TEST_F(SampleBankFiles, MissingOrForeignFiles) {
    EXPECT_EQ(load_sample_bank("absent.dat"), nullptr);
    write_file("text.dat", {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(load_sample_bank("text.dat"), nullptr);
    std::filesystem::create_directory("dir.dat");
    EXPECT_EQ(load_sample_bank("dir.dat"), nullptr);
}

// ---- damage that truncation alone does not make, on hand-built contents

struct Builder {
    Bytes b;
    Builder& u32(uint32_t v) {
        for (int k = 3; k >= 0; --k)
            b.push_back(static_cast<unsigned char>(v >> (8 * k)));
        return *this;
    }
    Builder& u16(uint16_t v) {
        b.push_back(static_cast<unsigned char>(v >> 8));
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    Builder& bytes(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Builder& prop(const char* text) {
        const std::string s(text);
        u32(DAT_PROPERTY).u32(DAT_ID('N', 'A', 'M', 'E')).u32(static_cast<uint32_t>(s.size()));
        return bytes(Bytes(s.begin(), s.end()));
    }
    Builder& object(uint32_t type, const Bytes& data) {
        return u32(type).u32(static_cast<uint32_t>(data.size())).u32(static_cast<uint32_t>(data.size())).bytes(data);
    }
};

Bytes sample_data(int16_t bits, uint32_t frames, size_t data_bytes) {
    Builder s;
    s.u16(static_cast<uint16_t>(bits)).u16(11025).u32(frames);
    s.bytes(Bytes(data_bytes, 0x80));
    return s.b;
}

// A root of nine 4-frame 8-bit samples, each with a name, then `tail` objects.
Bytes bank(const Bytes& tail = {}, uint32_t extra = 0) {
    Builder d;
    d.u32(DAT_MAGIC).u32(9 + extra);
    for (int k = 0; k < 9; ++k)
        d.prop("S").object(DAT_SAMPLE, sample_data(8, 4, 4));
    return d.bytes(tail).b;
}

bool sound(const Bytes& contents) { return datafile_contents_sound(contents); }

TEST(SampleBankContents, WellFormedBanksPass) {
    EXPECT_TRUE(sound(bank()));
    // Stereo and 16-bit samples: frames x channels x bytes per sample.
    Builder d;
    d.u32(DAT_MAGIC).u32(9);
    for (int16_t bits : {8, -8, 16, -16, 8, 8, 8, 8, 8}) {
        const int width = (bits < 0 ? 2 : 1) * (bits < 0 ? -bits : bits) / 8;
        d.object(DAT_SAMPLE, sample_data(bits, 3, 3 * static_cast<size_t>(width)));
    }
    EXPECT_TRUE(sound(d.b));
    // A nested datafile after the nine samples.
    Builder nested;
    nested.u32(1).prop("X").object(DAT_ID('D', 'A', 'T', 'A'), {1, 2, 3});
    EXPECT_TRUE(sound(bank(Builder().object(DAT_FILE, nested.b).b, 1)));
}

TEST(SampleBankContents, DamagedBanksAreRefused) {
    auto with_sample = [](const Bytes& first) {
        Builder d;
        d.u32(DAT_MAGIC).u32(9).object(DAT_SAMPLE, first);
        for (int k = 0; k < 8; ++k)
            d.object(DAT_SAMPLE, sample_data(8, 4, 4));
        return d.b;
    };
    Builder nested_short;
    nested_short.u32(2).object(DAT_ID('D', 'A', 'T', 'A'), {1});  // says two, holds one
    Builder bad_prop;
    bad_prop.u32(DAT_MAGIC).u32(9).u32(DAT_PROPERTY).u32(DAT_ID('N', 'A', 'M', 'E')).u32(0x7FFFFFF0);
    Builder sizes_disagree;
    sizes_disagree.u32(DAT_MAGIC).u32(9).u32(DAT_SAMPLE).u32(12).u32(16).bytes(sample_data(8, 4, 4));
    Builder negative_count;
    negative_count.u32(DAT_MAGIC).u32(0xFFFFFFFF);

    const struct {
        const char* what;
        Bytes contents;
    } cases[] = {
        {"empty", {}},
        {"wrong magic", Builder().u32(DAT_ID('A', 'L', 'L', '?')).u32(0).b},
        {"count larger than the objects", bank({}, 1)},
        {"negative count", negative_count.b},
        {"sample longer than its data", with_sample(sample_data(8, 5, 4))},
        {"16-bit sample counted as bytes", with_sample(sample_data(16, 4, 4))},
        {"stereo sample counted as mono", with_sample(sample_data(-8, 4, 4))},
        {"sample of 12 bits", with_sample(sample_data(12, 4, 8))},
        {"sample of negative length", with_sample(sample_data(8, 0x80000000u, 4))},
        {"sample header cut short", with_sample({0, 8, 0x2B})},
        {"property larger than the file", bad_prop.b},
        {"stored and stated sizes disagree", sizes_disagree.b},
        {"nested datafile short of objects", bank(Builder().object(DAT_FILE, nested_short.b).b, 1)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(sound(c.contents)) << c.what;
}

}  // namespace
