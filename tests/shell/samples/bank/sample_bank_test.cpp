// The sample bank, vexmoor.dat, read by our own reader and made into the
// library's samples: datafiles that the library's dat tool writes, hand-built
// contents that it never writes, and our LZSS decoder.
#include "shell/samples/bank/bank_format.h"
#include "shell/samples/bank/datafile_source.h"
#include "shell/samples/bank/lzss_decoder.h"
#include "shell/samples/sample_bank.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "library_core.h"
#include "scratch_dir.h"
#include "non_regular_files.h"

namespace {

using Bytes = std::vector<unsigned char>;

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

// The bank file at `path`, or its bytes, as the program makes it: our reader,
// then the one path to the library's samples.
DATAFILE* load_bank(const char* path) {
    const auto set = read_datafile_samples(path);
    return set ? make_sample_bank(*set) : nullptr;
}

DATAFILE* load_bank_bytes(const Bytes& file) {
    const auto set = datafile_samples(file);
    return set ? make_sample_bank(*set) : nullptr;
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

// The loaded bank is the nine samples and nothing else: no properties, no
// further objects.
void expect_nine_samples(DATAFILE* bank, const std::string& what) {
    ASSERT_NE(bank, nullptr) << what;
    for (int k = 0; k < sample_bank_samples; ++k) {
        EXPECT_EQ(bank[k].type, DAT_SAMPLE) << what;
        EXPECT_EQ(bank[k].prop, nullptr) << what;
    }
    EXPECT_EQ(bank[sample_bank_samples].type, DAT_END) << what;
    unload_datafile(bank);
}

void expect_loads_nine(const char* path) {
    DATAFILE* bank = load_bank(path);
    ASSERT_NE(bank, nullptr) << path;
    for (int k = 0; k < sample_bank_samples; ++k) {
        const auto* s = static_cast<const SAMPLE*>(bank[k].dat);
        EXPECT_EQ(s->len, static_cast<unsigned long>(12 + k));
        EXPECT_EQ(s->bits, 8);
        EXPECT_EQ(s->freq, 11025);
    }
    expect_nine_samples(bank, path);
}

TEST_F(SampleBankFiles, WholeFilesLoadPlainAndCompressed) {
    for (const char* option : {"", "-c1", "-c2"}) {
        const std::string name = std::string("bank") + option + ".dat";
        run_dat(name, first(9), option);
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
            DATAFILE* bank = load_bank("cut.dat");
            EXPECT_EQ(bank, nullptr) << "cut to " << length << " bytes";
            if (bank)
                unload_datafile(bank);
        }
        std::filesystem::remove("whole.dat");
    }
}

TEST_F(SampleBankFiles, NineSamplesMustComeFirst) {
    run_dat("eight.dat", first(8), "");
    EXPECT_EQ(load_bank("eight.dat"), nullptr);

    auto data_first = first(8);
    data_first.push_back("a.bin");
    run_dat("data_first.dat", data_first, "");
    EXPECT_EQ(load_bank("data_first.dat"), nullptr);

    auto data_last = first(9);
    data_last.push_back("z.bin");
    run_dat("data_last.dat", data_last, "");  // further objects are dropped
    expect_loads_nine("data_last.dat");

    run_dat("ten.dat", first(10), "-c1");
    expect_loads_nine("ten.dat");
}

// Anything but a regular file is a file that cannot be opened; a FIFO with no
// writer is not waited on (a blocking open would hang this test).
TEST_F(SampleBankFiles, MissingForeignAndSpecialFiles) {
    run_dat("good.dat", first(9), "");
    write_file("text.dat", {'h', 'e', 'l', 'l', 'o', '\n'});
    EXPECT_EQ(load_bank("absent.dat"), nullptr);
    EXPECT_EQ(load_bank("text.dat"), nullptr);
    const SpecialFiles special("bank-");
    for (const std::string& path : special.paths)
        EXPECT_EQ(load_bank(path.c_str()), nullptr) << path;

    std::filesystem::create_symlink("good.dat", "link-to-good.dat");
    expect_loads_nine("link-to-good.dat");
}

// ---- hand-built contents: what the dat tool never writes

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

// An LZSS stream made item by item: literals and back-references.
struct Stream {
    Bytes b;
    size_t flags_at = 0;
    int items = 8;
    void item(bool literal) {
        if (items == 8) {
            flags_at = b.size();
            b.push_back(0);
            items = 0;
        }
        if (literal)
            b[flags_at] |= static_cast<unsigned char>(1 << items);
        ++items;
    }
    Stream& literals(const Bytes& bytes) {
        for (unsigned char c : bytes) {
            item(true);
            b.push_back(c);
        }
        return *this;
    }
    Stream& reference(size_t position, size_t length) {
        item(false);
        b.push_back(static_cast<unsigned char>(position));
        b.push_back(static_cast<unsigned char>((position >> 4 & 0xF0) | (length - 3)));
        return *this;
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

// The file that dat writes without compression: its magic, then the contents.
Bytes plain_file(const Bytes& contents) {
    return Builder().u32(F_NOPACK_MAGIC).bytes(contents).b;
}

// Loads the file bytes as the program would, checking what comes back.
bool loads(const Bytes& file) {
    start_library_core();
    DATAFILE* loaded = load_bank_bytes(file);
    const bool any = loaded != nullptr;
    if (loaded)
        expect_nine_samples(loaded, "");
    return any;
}

bool contents_load(const Bytes& contents) {
    return loads(plain_file(contents));
}

TEST(SampleBankContents, WellFormedBanksLoad) {
    EXPECT_TRUE(contents_load(bank()));
    // Stereo and 16-bit samples: frames x channels x bytes per sample.
    Builder d;
    d.u32(DAT_MAGIC).u32(9);
    for (int16_t bits : {8, -8, 16, -16, 8, 8, 8, 8, 8}) {
        const int width = (bits < 0 ? 2 : 1) * (bits < 0 ? -bits : bits) / 8;
        d.object(DAT_SAMPLE, sample_data(bits, 3, 3 * static_cast<size_t>(width)));
    }
    EXPECT_TRUE(contents_load(d.b));
    // A sample stored compressed, and a nested datafile after the nine.
    Builder packed;
    packed.u32(DAT_MAGIC).u32(10);
    for (int k = 0; k < 8; ++k)
        packed.object(DAT_SAMPLE, sample_data(8, 4, 4));
    packed.packed_object(DAT_SAMPLE, lzss(sample_data(16, 300, 600)), 608);
    Builder nested;
    nested.u32(1).prop("X").object(DAT_ID('D', 'A', 'T', 'A'), {1, 2, 3});
    packed.object(DAT_FILE, nested.b);
    EXPECT_TRUE(contents_load(packed.b));
}

// Objects after the nine are dropped, whatever their type: those the library
// would decode into its own structures (a font, a bitmap, a 1x1 RLE sprite with
// an empty buffer...) never reach its loader, so they cannot crash it.
TEST(SampleBankContents, LaterObjectsOfAnyTypeAreDropped) {
    const Bytes twelve(12, 0);
    const Bytes rle_1x1 = Builder().u16(8).u16(1).u16(1).u32(0).b;
    for (uint32_t type : {DAT_FONT, DAT_MIDI, DAT_PATCH, DAT_FLI, DAT_BITMAP, DAT_RLE_SPRITE, DAT_C_SPRITE,
                          DAT_XC_SPRITE, DAT_PALETTE, DAT_DATA, DAT_ID('i', 'n', 'f', 'o')}) {
        const char name[] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                             static_cast<char>(type >> 8), static_cast<char>(type), 0};
        SCOPED_TRACE(name);
        const Bytes& data = type == DAT_RLE_SPRITE ? rle_1x1 : twelve;
        EXPECT_TRUE(contents_load(bank(Builder().object(type, data).b, 1)));
        Builder nested;
        nested.u32(2).object(DAT_DATA, {1}).prop("F").object(type, data);
        EXPECT_TRUE(contents_load(bank(Builder().packed_object(DAT_FILE, lzss(nested.b), nested.b.size()).b, 1)));
    }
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
    Builder nested_trailing;
    nested_trailing.u32(1).object(DAT_ID('D', 'A', 'T', 'A'), {1}).bytes({0});
    Builder nested_count_short;  // says one, holds two
    nested_count_short.u32(1).object(DAT_ID('D', 'A', 'T', 'A'), {1}).object(DAT_ID('D', 'A', 'T', 'A'), {2});
    Bytes trailing_root = bank();
    trailing_root.push_back(0);
    auto later_sample = [](const Bytes& sample, bool packed) {
        return bank(packed ? Builder().packed_object(DAT_SAMPLE, lzss(sample), static_cast<uint32_t>(sample.size())).b
                           : Builder().object(DAT_SAMPLE, sample).b,
                    1);
    };
    auto with_packed_sample = [](const Bytes& first) {
        Builder d;
        d.u32(DAT_MAGIC).u32(9).packed_object(DAT_SAMPLE, lzss(first), static_cast<uint32_t>(first.size()));
        for (int k = 0; k < 8; ++k)
            d.object(DAT_SAMPLE, sample_data(8, 4, 4));
        return d.b;
    };

    // An object stored compressed whose stored bytes do not expand, all of them
    // and no more, to its stated size: the library's loader would go on reading
    // the next object from wherever its decoder stopped.
    const Bytes plain(100, 7);
    const Bytes packed = lzss(plain);
    auto after_nine = [](const Bytes& packed_data, uint32_t size) {
        return bank(Builder().packed_object(DAT_DATA, packed_data, size).b, 1);
    };
    Bytes more_literals = packed;
    more_literals.insert(more_literals.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes flag_byte_left = packed;
    flag_byte_left.push_back(0xFF);

    // Back-references among the first bytes of a stream to the top 18 bytes of the
    // ring, which nothing has written yet: the library's decoder reads whatever its
    // heap held there. Here the nested datafile's count would come from them.
    const Bytes count_from_ring_top = Stream().reference(4078, 4).b;
    const Bytes count_from_ring_end = Stream().literals({0}).reference(4095, 3).b;  // 4095, then 0 and 1 written

    const struct {
        const char* what;
        Bytes contents;
    } cases[] = {
        {"empty", {}},
        {"wrong magic", Builder().u32(DAT_ID('A', 'L', 'L', '?')).u32(0).b},
        {"count larger than the objects", bank({}, 1)},
        {"count one too small", bank(Builder().object(DAT_ID('D', 'A', 'T', 'A'), {1}).b, 0)},
        {"bytes after the root's last object", trailing_root},
        {"bytes after a nested datafile's last object", bank(Builder().object(DAT_FILE, nested_trailing.b).b, 1)},
        {"nested count one too small", bank(Builder().object(DAT_FILE, nested_count_short.b).b, 1)},
        {"bytes after a compressed nested datafile's last object",
         bank(Builder().packed_object(DAT_FILE, lzss(nested_trailing.b), static_cast<uint32_t>(nested_trailing.b.size())).b, 1)},
        {"sample frames one short", with_sample(sample_data(8, 3, 4))},
        {"sample frames zeroed", with_sample(sample_data(8, 0, 4))},
        {"sample one byte long", with_sample({8})},
        {"16-bit stereo sample one byte over", with_sample(sample_data(-16, 2, 9))},
        {"compressed sample frames one short", with_packed_sample(sample_data(16, 3, 8))},
        {"later sample frames one short", later_sample(sample_data(8, 3, 4), false)},
        {"later compressed sample frames one short", later_sample(sample_data(8, 3, 4), true)},
        {"later compressed sample header cut short", later_sample({0, 8, 0x2B}, true)},
        {"sample with no frames", with_sample(sample_data(8, 0, 0))},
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
        {"compressed object short of its size", after_nine(packed, 101)},
        {"compressed object past its size", after_nine(packed, 99)},
        {"compressed object with literals past its size", after_nine(more_literals, 100)},
        {"compressed object with a flag byte left over", after_nine(flag_byte_left, 100)},
        {"stream reading the ring's top before writing it",
         bank(Builder().packed_object(DAT_FILE, count_from_ring_top, 4).b, 1)},
        {"stream reading the ring's last byte before writing it",
         bank(Builder().packed_object(DAT_FILE, count_from_ring_end, 4).b, 1)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(contents_load(c.contents)) << c.what;

    // The same references to the ring's zeroed bottom, or to its top once written,
    // are sound: the nested datafile then holds no objects.
    EXPECT_TRUE(contents_load(bank(Builder().packed_object(DAT_FILE, Stream().reference(4000, 4).b, 4).b, 1)));
    EXPECT_TRUE(contents_load(
        bank(Builder().packed_object(DAT_FILE, Stream().literals({0}).reference(4078, 3).b, 4).b, 1)));
}

// Nested datafiles are read through to 16 levels below the root, and no deeper.
TEST(SampleBankContents, NestingDepth) {
    auto nested = [](int levels) {
        Bytes inner = Builder().u32(1).object(DAT_DATA, {1}).b;
        for (int k = 1; k < levels; ++k)
            inner = Builder().u32(1).object(DAT_FILE, inner).b;
        return bank(Builder().object(DAT_FILE, inner).b, 1);
    };
    EXPECT_TRUE(contents_load(nested(16)));
    EXPECT_FALSE(contents_load(nested(17)));
}

// A whole file compressed as one stream: the count that the library's decoder
// would take from the ring's unwritten top, where ours has zeros, making a bank
// that looks sound.
TEST(SampleBankContents, WholeFileStreamsFollowTheSameRules) {
    const Bytes contents = bank();
    const Bytes rest(contents.begin() + 7, contents.end());  // from the count's last byte
    auto packed_file = [&](size_t position) {
        Stream s;
        s.literals(Bytes(contents.begin(), contents.begin() + 4)).reference(position, 3).literals(rest);
        return Builder().u32(F_PACK_MAGIC).bytes(s.b).b;
    };
    EXPECT_FALSE(loads(packed_file(4088)));
    EXPECT_TRUE(loads(packed_file(4000)));
    EXPECT_TRUE(loads(Builder().u32(F_PACK_MAGIC).bytes(lzss(contents)).b));
    EXPECT_FALSE(loads(Builder().u32(F_PACK_MAGIC).bytes(lzss(contents)).bytes({0xFF}).b));
    EXPECT_FALSE(loads(Builder().u32(DAT_ID('s', 'l', 'h', '?')).bytes(contents).b));
}

// Properties are read past and dropped: a flood of them (which the library's
// property list takes quadratic time over) loads, quickly, holding none.
TEST(SampleBankContents, PropertyFloodsAreDropped) {
    constexpr int flood = 320'000;
    Builder d;
    d.u32(DAT_MAGIC).u32(10);
    for (int k = 0; k < 9; ++k) {
        for (int p = 0; p < (k == 0 ? flood : 1); ++p)
            d.u32(DAT_PROPERTY).u32(DAT_ID('N', 'A', 'M', 'E')).u32(0);
        d.object(DAT_SAMPLE, sample_data(8, 4, 4));
    }
    Builder nested;
    nested.u32(1);
    for (int p = 0; p < flood; ++p)
        nested.u32(DAT_PROPERTY).u32(DAT_ID('N', 'A', 'M', 'E')).u32(0);
    nested.object(DAT_DATA, {1});
    d.object(DAT_FILE, nested.b);
    EXPECT_TRUE(contents_load(d.b));  // expect_nine_samples checks that no property is kept
}

// The samples come out as they went in, compressed or not.
TEST(SampleBankContents, SamplesKeepTheirBytes) {
    start_library_core();
    Bytes frames(2 * 2 * 50);
    for (size_t k = 0; k < frames.size(); ++k)
        frames[k] = static_cast<unsigned char>(k * 37 + k / 7);
    const Bytes sample = Builder().u16(static_cast<uint16_t>(-16)).u16(22050).u32(50).bytes(frames).b;
    Builder d;
    d.u32(DAT_MAGIC).u32(9);
    for (int k = 0; k < 9; ++k) {
        if (k % 2)
            d.packed_object(DAT_SAMPLE, lzss(sample), static_cast<uint32_t>(sample.size()));
        else
            d.object(DAT_SAMPLE, sample);
    }
    const auto samples = read_bank_samples(plain_file(d.b));
    ASSERT_TRUE(samples);
    for (const SampleObject& s : *samples)
        EXPECT_EQ(s, sample);
}

TEST(SampleBankContents, WhatReadingHoldsCountsAgainstOneCap) {
    // 44-byte files' worth: a nested datafile, or the first sample, said to expand
    // to nearly 2 GiB or just past the cap. They are refused before anything is
    // allocated for them.
    for (uint32_t size : {uint32_t{0x7FFFFFFF}, static_cast<uint32_t>(sample_bank_max_bytes)}) {
        const Bytes huge_nested = bank(Builder().packed_object(DAT_FILE, Bytes(20, 0xFF), size).b, 1);
        EXPECT_FALSE(read_bank_samples(plain_file(huge_nested)));
        Builder huge_sample;
        huge_sample.u32(DAT_MAGIC).u32(9).packed_object(DAT_SAMPLE, Bytes(20, 0xFF), size);
        EXPECT_FALSE(read_bank_samples(plain_file(huge_sample.b)));
    }

    // Two compressed 100-byte objects inside a compressed nested datafile, after
    // the nine samples: the file and the nested datafile's expansion are held and
    // count against the cap; the objects inside are only checked, never held.
    const Bytes plain(100, 7);
    const Bytes packed = lzss(plain);
    Builder nested;
    nested.u32(2).packed_object(DAT_DATA, packed, 100).packed_object(DAT_DATA, packed, 100);
    const Bytes contents = bank(Builder().packed_object(DAT_FILE, lzss(nested.b), nested.b.size()).b, 1);
    const Bytes file = plain_file(contents);
    const size_t needed = file.size() + nested.b.size();
    EXPECT_TRUE(read_bank_samples(file, needed));
    EXPECT_FALSE(read_bank_samples(file, needed - 1));
    EXPECT_FALSE(read_bank_samples(file, file.size() - 1));
    // A whole-file stream: the file and its expansion, then the same again.
    const Bytes whole = Builder().u32(F_PACK_MAGIC).bytes(lzss(contents)).b;
    const size_t whole_needed = whole.size() + contents.size() + nested.b.size();
    EXPECT_TRUE(read_bank_samples(whole, whole_needed));
    EXPECT_FALSE(read_bank_samples(whole, whole_needed - 1));
    EXPECT_FALSE(read_bank_samples(whole, whole.size() + contents.size() - 1));

    // A kept sample stored compressed is held expanded.
    const Bytes sample = sample_data(16, 300, 600);
    Builder kept;
    kept.u32(DAT_MAGIC).u32(9).packed_object(DAT_SAMPLE, lzss(sample), static_cast<uint32_t>(sample.size()));
    for (int k = 0; k < 8; ++k)
        kept.object(DAT_SAMPLE, sample_data(8, 4, 4));
    const Bytes kept_file = plain_file(kept.b);
    EXPECT_TRUE(read_bank_samples(kept_file, kept_file.size() + sample.size()));
    EXPECT_FALSE(read_bank_samples(kept_file, kept_file.size() + sample.size() - 1));
}

// An 8-bit sample of `frames` zero frames, stored compressed: its header as
// literals, then 18-byte references to the ring's zeroed start.
Bytes zero_sample_stream(uint32_t frames) {
    Stream s;
    s.literals(Builder().u16(8).u16(11025).u32(frames).b);
    for (uint32_t k = 0; k < frames / 18; ++k)
        s.reference(0, 18);
    s.literals(Bytes(frames % 18, 0));
    return s.b;
}

// A bank of nine samples of these frames, each stored compressed; those marked
// `garbled` hold a stream that would not expand to their stated size.
Bytes bank_of(const std::vector<uint32_t>& frames, const std::vector<bool>& garbled = {}) {
    Builder d;
    d.u32(DAT_MAGIC).u32(9);
    for (size_t k = 0; k < frames.size(); ++k) {
        const bool bad = k < garbled.size() && garbled[k];
        d.packed_object(DAT_SAMPLE, bad ? Bytes(20, 0xFF) : zero_sample_stream(frames[k]), frames[k] + 8);
    }
    return plain_file(d.b);
}

// One set of caps for every source: a sample of the bank holds at most 16 MiB of
// frames, the nine at most 64 MiB, and a bank past them is refused by the sizes
// it states, before anything is expanded for them (the garbled streams would
// otherwise be the reason).
TEST(SampleBankContents, SamplesWithinTheCapsOfEverySource) {
    constexpr uint32_t mib = 1u << 20;
    const std::vector<uint32_t> small(8, 4);
    auto with_first = [&](uint32_t frames) {
        std::vector<uint32_t> all{frames};
        all.insert(all.end(), small.begin(), small.end());
        return all;
    };
    EXPECT_TRUE(read_bank_samples(bank_of(with_first(16 * mib))));
    const auto over = read_bank_samples(bank_of(with_first(16 * mib + 1), {true}));
    EXPECT_FALSE(over);
    EXPECT_EQ(over.why, "its sample 0 takes more than the 16 MiB a sample may");
    // Stored as they are, too.
    Builder stored;
    stored.u32(DAT_MAGIC).u32(9).object(DAT_SAMPLE, sample_data(8, 16 * mib + 1, 16 * mib + 1));
    for (int k = 0; k < 8; ++k)
        stored.object(DAT_SAMPLE, sample_data(8, 4, 4));
    EXPECT_EQ(read_bank_samples(plain_file(stored.b)).why, "its sample 0 takes more than the 16 MiB a sample may");

    // 64 MiB in all, then a frame more in the last sample.
    std::vector<uint32_t> nine_full(7, 8 * mib);
    nine_full.push_back(8 * mib - 1);
    nine_full.push_back(1);
    EXPECT_TRUE(read_bank_samples(bank_of(nine_full)));
    nine_full.back() = 2;
    const auto nine_over = read_bank_samples(bank_of(nine_full, {false, false, false, false, false, false, false,
                                                                 false, true}));
    EXPECT_FALSE(nine_over);
    EXPECT_EQ(nine_over.why, "its nine samples take more than the 64 MiB they may");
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

// Run in a child: reads `file` with only 8 MiB more address space allowed, and
// exits 0 for a refusal, 1 for an acceptance, 2 when the limit cannot be set.
[[noreturn]] void read_with_little_memory(const Bytes& file) {
    const size_t now = address_space_bytes();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = now + (size_t{8} << 20);
    if (now == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    std::_Exit(read_bank_samples(file) ? 1 : 0);
}

TEST(SampleBankContentsDeathTest, RunningOutOfMemoryIsARefusal) {
    // Within the caps, but more than the process may take: a 1.9 MB stream of
    // 18-byte references that expands to a first sample of 16 MiB cannot be
    // held, and the reader says no instead of ending the program.
    constexpr uint32_t expanded = (16u << 20) + 8;
    const Bytes header = Builder().u16(8).u16(11025).u32(expanded - 8).b;
    Stream s;
    s.literals(header);
    for (uint32_t k = 0; k < (expanded - 8) / 18; ++k)
        s.reference(0, 18);  // the zeroed ring, then the zeros written over it
    s.literals(Bytes((expanded - 8) % 18, 0));
    Builder d;
    d.u32(DAT_MAGIC).u32(9).packed_object(DAT_SAMPLE, s.b, expanded);
    for (int k = 0; k < 8; ++k)
        d.object(DAT_SAMPLE, sample_data(8, 4, 4));
    ASSERT_TRUE(read_bank_samples(plain_file(d.b)));
    EXPECT_EXIT(read_with_little_memory(plain_file(d.b)), ::testing::ExitedWithCode(0), "");
}

// ---- our LZSS decoder, against the library's packer

// The whole expansion of `packed`, sized by a first run as the reader does.
std::optional<Bytes> expand(const Bytes& packed, size_t limit) {
    const auto size = lzss_expand(packed, {}, limit);
    if (!size)
        return std::nullopt;
    Bytes out(*size);
    EXPECT_EQ(lzss_expand(packed, out, limit), size);
    return out;
}

TEST(LzssDecoder, ExpandsWhatTheLibrarysPackerWrites) {
    std::vector<Bytes> inputs = {{}, {42}, Bytes(17, 0), Bytes(18, 0), Bytes(19, 0), Bytes(5000, 0)};
    Bytes varied(20000);
    for (size_t k = 0; k < varied.size(); ++k)
        varied[k] = static_cast<unsigned char>((k / 5) * 31 % 251 ^ (k % 3 ? 0 : k));
    inputs.push_back(varied);
    for (const Bytes& plain : inputs) {
        SCOPED_TRACE(plain.size());
        const Bytes packed = lzss(plain);
        EXPECT_EQ(expand(packed, plain.size()), plain);
        if (!plain.empty()) {
            EXPECT_FALSE(expand(packed, plain.size() - 1));
            // Keeping only the first bytes keeps exactly those, and still tells the size.
            Bytes first(plain.size() / 2 + 1, 0xEE);
            EXPECT_EQ(lzss_expand(packed, first, plain.size()), plain.size());
            EXPECT_TRUE(std::equal(first.begin(), first.end(), plain.begin()));
        }
    }
}

TEST(LzssDecoder, MalformedStreams) {
    Bytes ring_full(4096);
    for (size_t k = 0; k < ring_full.size(); ++k)
        ring_full[k] = static_cast<unsigned char>(k % 251 + 1);
    Bytes ring_full_then_first_three = ring_full;
    ring_full_then_first_three.insert(ring_full_then_first_three.end(), {1, 2, 3});
    const struct {
        const char* what;
        Bytes packed;
        std::optional<Bytes> expected;
    } cases[] = {
        {"nothing", {}, Bytes{}},
        {"a flag byte alone", {0xFF}, std::nullopt},
        {"half a reference", {0x00, 0x10}, std::nullopt},
        {"reference to the zeroed ring", Stream().reference(0, 5).b, Bytes(5, 0)},
        {"reference to the unwritten top", Stream().reference(4078, 3).b, std::nullopt},
        {"reference ahead of the output", Stream().literals({1}).reference(4080, 3).b, std::nullopt},
        // 4077 is zero; 4078 and 4079 are the copy's own first two bytes.
        {"reference overlapping what it writes", Stream().reference(4077, 3).b, Bytes(3, 0)},
        {"reference to the top once written", Stream().literals({9, 8}).reference(4078, 4).b,
         Bytes{9, 8, 9, 8, 9, 8}},
        // Once the ring is full, the position about to be written still holds the
        // byte of a whole ring back.
        {"reference a whole ring back", Stream().literals(ring_full).reference(4078, 3).b,
         ring_full_then_first_three},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand(c.packed, 5000), c.expected) << c.what;
}

}  // namespace
