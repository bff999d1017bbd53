#include "shell/sample_bank.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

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
    // An object stored compressed: `packed` in the file, expanding to `expanded` bytes.
    Builder& packed_object(uint32_t type, const Bytes& packed, uint32_t expanded) {
        return u32(type).u32(static_cast<uint32_t>(packed.size())).u32(-expanded).bytes(packed);
    }
};

// `plain` compressed with the library's own LZSS packer, as dat -c1 stores an object.
Bytes lzss(const Bytes& plain) {
    start_library_core();
    ScratchDir dir;
    PACKFILE* file = pack_fopen("packed", F_WRITE_NOPACK);
    LZSS_PACK_DATA* state = create_lzss_pack_data();
    EXPECT_TRUE(file && state);
    if (file && state) {
        Bytes copy = plain;
        EXPECT_EQ(lzss_write(file, state, static_cast<int>(copy.size()), copy.data(), 1), 0);
    }
    if (state)
        free_lzss_pack_data(state);
    if (file)
        pack_fclose(file);
    const Bytes written = read_file("packed");  // after the packfile's own magic number
    EXPECT_GE(written.size(), 4u);
    return written.size() < 4 ? Bytes{} : Bytes(written.begin() + 4, written.end());
}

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

bool sound(const Bytes& contents, size_t cap = sample_bank_max_bytes) {
    return datafile_contents_sound(contents, cap);
}

// The whole path a player's file takes: written out, checked, loaded.
bool loads(const Bytes& contents) {
    start_library_core();
    ScratchDir dir;
    Builder file;
    file.u32(F_NOPACK_MAGIC).bytes(contents);  // a datafile dat wrote without compression
    write_file("bank.dat", file.b);
    DATAFILE* loaded = load_sample_bank("bank.dat");
    if (loaded)
        unload_datafile(loaded);
    return loaded != nullptr;
}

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

namespace {

// Objects the library decodes into its own structures would reach its unchecked
// readers, so they are refused wherever they stand; other types are plain bytes.
TEST(SampleBankContents, OnlySamplesNestedFilesAndPlainBytes) {
    const Bytes twelve(12, 0);
    for (uint32_t type : {DAT_FONT, DAT_MIDI, DAT_PATCH, DAT_FLI, DAT_BITMAP, DAT_RLE_SPRITE, DAT_C_SPRITE,
                          DAT_XC_SPRITE, DAT_PALETTE}) {
        const char name[] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                             static_cast<char>(type >> 8), static_cast<char>(type), 0};
        SCOPED_TRACE(name);
        const Bytes top = bank(Builder().object(type, twelve).b, 1);
        EXPECT_FALSE(sound(top));
        EXPECT_FALSE(loads(top));
        Builder nested;
        nested.u32(2).object(DAT_DATA, {1}).prop("F").object(type, twelve);
        EXPECT_FALSE(sound(bank(Builder().object(DAT_FILE, nested.b).b, 1)));
        EXPECT_FALSE(sound(bank(Builder().packed_object(DAT_FILE, lzss(nested.b), nested.b.size()).b, 1)));
    }
    for (uint32_t type : {DAT_DATA, DAT_ID('i', 'n', 'f', 'o'), DAT_ID('M', 'A', 'P', 'X')}) {
        const Bytes top = bank(Builder().object(type, twelve).b, 1);
        EXPECT_TRUE(sound(top)) << type;
        EXPECT_TRUE(loads(top)) << type;
    }
}

// A type a program or add-on gives a reader of its own is decoded by the loader
// from then on, and refused like the library's.
void* load_test_object(PACKFILE*, long) { return nullptr; }
void destroy_test_object(void*) {}

TEST(SampleBankContents, TypesRegisteredLaterAreRefusedToo) {
    start_library_core();
    constexpr uint32_t type = DAT_ID('V', 'X', 'T', 'S');
    const Bytes contents = bank(Builder().object(type, {1, 2, 3}).b, 1);
    EXPECT_TRUE(sound(contents));
    register_datafile_object(type, load_test_object, destroy_test_object);
    EXPECT_FALSE(sound(contents));
}

TEST(SampleBankContents, ExpandedSizesCountAgainstOneCap) {
    // A 44-byte file's worth: one sample said to expand to nearly 2 GiB. It is
    // refused before anything is allocated.
    Builder huge;
    huge.u32(DAT_MAGIC).u32(1).packed_object(DAT_SAMPLE, Bytes(20, 0xFF), 0x7FFFFFFF);
    EXPECT_FALSE(sound(huge.b));
    EXPECT_FALSE(loads(huge.b));
    Builder just_over;
    just_over.u32(DAT_MAGIC).u32(1).packed_object(DAT_DATA, Bytes(20, 0xFF), sample_bank_max_bytes);
    EXPECT_FALSE(sound(just_over.b));

    // Two compressed 100-byte objects inside a compressed nested datafile, after
    // the nine samples: every expansion, at any depth, counts against the cap,
    // along with the contents themselves.
    const Bytes plain(100, 7);
    const Bytes packed = lzss(plain);
    Builder nested;
    nested.u32(2).packed_object(DAT_DATA, packed, 100).packed_object(DAT_DATA, packed, 100);
    const Bytes contents = bank(Builder().packed_object(DAT_FILE, lzss(nested.b), nested.b.size()).b, 1);
    const size_t needed = contents.size() + nested.b.size() + 2 * plain.size();
    EXPECT_TRUE(sound(contents, needed));
    EXPECT_FALSE(sound(contents, needed - 1));
    EXPECT_FALSE(sound(contents, contents.size() - 1));
    EXPECT_TRUE(sound(contents));
}

// Current address space of this process, from /proc.
size_t address_space_bytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmSize:") {
            size_t kib = 0;
            status >> kib;
            return kib << 10;
        }
    return 0;
}

// Run in a child: checks `contents` with only 32 MiB more address space allowed,
// and exits 0 for a refusal, 1 for a pass, 2 when the limit cannot be set.
[[noreturn]] void check_with_little_memory(const Bytes& contents) {
    const size_t now = address_space_bytes();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = now + (size_t{32} << 20);
    if (now == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    std::_Exit(datafile_contents_sound(contents) ? 1 : 0);
}

TEST(SampleBankContentsDeathTest, RunningOutOfMemoryIsARefusal) {
    // Within the cap, but more than the process may take: the expansion cannot be
    // allocated, and the check says no instead of ending the program.
    Builder big;
    big.u32(DAT_MAGIC).u32(1).packed_object(DAT_SAMPLE, Bytes(20, 0xFF), 100u << 20);
    EXPECT_EXIT(check_with_little_memory(big.b), ::testing::ExitedWithCode(0), "");
}

}  // namespace
