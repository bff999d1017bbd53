// One WAV file: our walk of its chunks, what it accepts and what it refuses, and
// the samples libsndfile then decodes from the checked bytes, against what
// libsndfile decodes from the whole file as it stands on disk.
#include "shell/samples/wav/riff_wave.h"
#include "shell/samples/wav/wav_sample.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the low `bytes` bytes of v, lowest first, as RIFF files store numbers: le(b, 0xFFFE, 2)
// adds FE FF. As v has 32 bits, `bytes` may be at most 4; wider values are added in two halves, as
// float_frames does.
void le(Bytes& b, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k)
        b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

// Stops at the string's terminating zero, which is not copied, so text("RIFF") is 4 bytes. A
// string with a zero byte inside would be cut there; such bytes have to be given as Bytes.
Bytes text(const char* t) {
    return Bytes(t, t + std::strlen(t));
}

// Takes its left side by value, so a shared constant such as pcm8 can start a sum and stay
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chunk as files hold it: its id, the size it states (its bytes' own unless
// given), its bytes and, after an odd size, a pad byte unless `pad` is false.
Bytes chunk(const char* id, const Bytes& bytes, bool pad = true, int64_t stated = -1) {
    // The tests make their damaged files mostly through `pad` and `stated`, which change one thing
    // and leave the rest of the chunk well formed.
    Bytes b = text(id);
    // The stated size counts neither the 8-byte header nor the pad byte: 41 bytes of data state 41
    // and take 8 + 41 + 1 = 50 in the file. `stated` is 64 bits wide so that 0xFFFFFFF7 stays
    // positive and is not taken for the default of -1.
    le(b, static_cast<uint32_t>(stated < 0 ? static_cast<int64_t>(bytes.size()) : stated), 4);
    b = b + bytes;
    // The pad byte follows the bytes really held, not the size stated: a chunk of 2 bytes that
    // states 3 gets none.
    if (pad && bytes.size() % 2)
        b.push_back(0);
    return b;
}

// The type is the first 4 bytes of the LIST's content and so counts in its size, as WAVE does in
// the RIFF chunk.
Bytes list(const char* type, const Bytes& chunks) {
    return chunk("LIST", text(type) + chunks);
}

// The RIFF chunk around `chunks`, stating its own size unless `extra` adds to it.
Bytes riff(const Bytes& chunks, int64_t extra = 0) {
    Bytes b = text("RIFF");
    // The 4 is for WAVE, which the RIFF size includes. With pcm8 (24 bytes) and a data chunk of 8
    // bytes (16 with its header) it states 44; an `extra` of 2 makes that 46 while the file still
    // holds 44.
    le(b, static_cast<uint32_t>(4 + static_cast<int64_t>(chunks.size()) + extra), 4);
    return b + text("WAVE") + chunks;
}

Bytes fmt(int tag, int channels, int rate, int bits, int align = -1) {
    Bytes b;
    // A case passes `align` itself where the bits do not give the frame size it needs: 12 / 8 is
    // 1, yet 12-bit values sit in 2 bytes, and a wrong frame size can only be stated outright.
    if (align < 0)
        align = channels * (bits / 8);
    le(b, static_cast<uint32_t>(tag), 2);
    le(b, static_cast<uint32_t>(channels), 2);
    le(b, static_cast<uint32_t>(rate), 4);
    le(b, static_cast<uint32_t>(rate * align), 4);
    le(b, static_cast<uint32_t>(align), 2);
    le(b, static_cast<uint32_t>(bits), 2);
    return chunk("fmt ", b);
}

// WAVE_FORMAT_EXTENSIBLE of the format `tag`, its values of `valid` bits in
// containers of `bits`.
Bytes extensible(int tag, int channels, int rate, int bits, int valid, bool known_guid = true) {
    // Its first 16 bytes have the same fields in the same order as those of fmt(), with 0xFFFE in
    // the tag's place; the real tag comes later, in the sub-format.
    Bytes b;
    le(b, 0xFFFE, 2);
    le(b, static_cast<uint32_t>(channels), 2);
    le(b, static_cast<uint32_t>(rate), 4);
    le(b, static_cast<uint32_t>(rate * channels * bits / 8), 4);
    le(b, static_cast<uint32_t>(channels * bits / 8), 2);
    le(b, static_cast<uint32_t>(bits), 2);
    // The size of what follows: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format make
    // 22, and the whole chunk's content 40.
    le(b, 22, 2);
    le(b, static_cast<uint32_t>(valid), 2);
    le(b, 0, 4);  // channel mask
    // The tag is the first 2 bytes of the 16-byte sub-format and `tail` the other 14. An unknown
    // sub-format differs from a known one in a single bit of the last byte, so a walk that looked
    // at the tag alone would wrongly accept it.
    le(b, static_cast<uint32_t>(tag), 2);
    const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b = b + tail;
    if (!known_guid)
        b.back() ^= 1;
    return chunk("fmt ", b);
}

// `n` bytes of frames that differ from each other.
Bytes frames(size_t n, int seed = 1) {
    // With seed 1 the bytes begin 0, 36, 72, 109. Without the k / 3 they would repeat after 64
    // bytes, and frames read from a wrong place could then look right.
    Bytes b;
    for (size_t k = 0; k < n; ++k)
        b.push_back(static_cast<unsigned char>((k * static_cast<size_t>(seed * 29 + 7) + k / 3) % 256));
    return b;
}

// A whole file: `format`, then data of `bytes` bytes.
Bytes wav(const Bytes& format, size_t bytes) {
    // `bytes` need not be a whole number of frames: 42 bytes of 4-byte frames are 10 frames and 2
    // bytes over, which the tests use on purpose.
    return riff(format + chunk("data", frames(bytes)));
}

// A LIST chunk `levels` deep, the innermost holding one small chunk.
Bytes nested_lists(int levels) {
    // The innermost chunk is not a LIST and does not count as a level. Each pass wraps what is
    // there in one more LIST, so 8 gives the deepest nesting accepted and 9 the first refused.
    Bytes inner = chunk("note", text("hi"));
    for (int k = 0; k < levels; ++k)
        inner = list("adtl", inner);
    return inner;
}

// The usual format of the cases where the coding is not the point: a frame is 1 byte, so the
// data's size is also its number of frames.
const Bytes pcm8 = fmt(1, 1, 11025, 8);
// Frames of 4 bytes, for the cases where data can end inside a frame.
const Bytes pcm16_stereo = fmt(1, 2, 22050, 16);

// The rows cover the codings and widths accepted and the irregularities that are let pass. A
// change that makes the walk stricter should fail here, not first on a player's files.
TEST(RiffWave, WhatIsAcceptedAndWhatItHolds) {
    // These two differ only in the pad byte after 41 bytes of data. The second is used twice: with
    // `extra` 1 its RIFF chunk states 78 bytes where 77 are there, without it 77. Both must pass,
    // since only padding is missing, not sound.
    const Bytes odd_data = pcm8 + chunk("data", frames(41));
    const Bytes odd_data_no_pad = pcm8 + chunk("data", frames(41), false);
    const struct {
        const char* what;
        Bytes file;
        WaveCoding coding;
        int channels, rate, bits;
        size_t frames;
    } cases[] = {
        {"8-bit PCM", wav(pcm8, 40), WaveCoding::pcm, 1, 11025, 8, 40},
        {"16-bit stereo PCM", wav(pcm16_stereo, 40), WaveCoding::pcm, 2, 22050, 16, 10},
        {"24-bit PCM", wav(fmt(1, 1, 48000, 24), 30), WaveCoding::pcm, 1, 48000, 24, 10},
        {"32-bit PCM of 3 channels", wav(fmt(1, 3, 8000, 32), 36), WaveCoding::pcm, 3, 8000, 32, 3},
        {"32-bit float", wav(fmt(3, 1, 44100, 32), 40), WaveCoding::ieee_float, 1, 44100, 32, 10},
        {"64-bit float", wav(fmt(3, 2, 44100, 64), 48), WaveCoding::ieee_float, 2, 44100, 64, 3},
        {"A-law", wav(fmt(6, 1, 8000, 8), 20), WaveCoding::a_law, 1, 8000, 8, 20},
        {"µ-law", wav(fmt(7, 1, 8000, 8), 20), WaveCoding::mu_law, 1, 8000, 8, 20},
        {"extensible PCM, 20 bits in 24", wav(extensible(1, 2, 96000, 24, 20), 60), WaveCoding::pcm, 2, 96000, 24,
         10},
        {"extensible float", wav(extensible(3, 1, 32000, 32, 32), 40), WaveCoding::ieee_float, 1, 32000, 32, 10},
        {"the highest rate", wav(fmt(1, 1, 192000, 16), 8), WaveCoding::pcm, 1, 192000, 16, 4},
        {"a LIST chunk before fmt", riff(list("INFO", chunk("INAM", text("odd"))) + pcm8 + chunk("data", frames(9))),
         WaveCoding::pcm, 1, 11025, 8, 9},
        {"chunks between fmt and data and after data",
         riff(pcm8 + chunk("fact", Bytes(4, 0)) + chunk("data", frames(9)) + chunk("smpl", Bytes(36, 0))),
         WaveCoding::pcm, 1, 11025, 8, 9},
        {"an odd data chunk with its pad byte", riff(odd_data), WaveCoding::pcm, 1, 11025, 8, 41},
        {"its pad byte missing at the end, the RIFF chunk counting it", riff(odd_data_no_pad, 1), WaveCoding::pcm, 1,
         11025, 8, 41},
        {"its pad byte missing at the end, not counted", riff(odd_data_no_pad), WaveCoding::pcm, 1, 11025, 8, 41},
        {"the pad byte of a LIST's last chunk missing at the end",
         riff(pcm8 + chunk("data", frames(4)) + chunk("LIST", text("INFO") + chunk("INAM", text("odd"), false), false,
                                                      4 + 8 + 4),
              1),
         WaveCoding::pcm, 1, 11025, 8, 4},
        {"a part of a frame at the data's end", wav(pcm16_stereo, 42), WaveCoding::pcm, 2, 22050, 16, 10},
        {"bytes after the RIFF chunk", wav(pcm8, 10) + text("ID3 and so on"), WaveCoding::pcm, 1, 11025, 8, 10},
        {"LIST chunks 8 deep", riff(nested_lists(8) + pcm8 + chunk("data", frames(5))), WaveCoding::pcm, 1, 11025,
         8, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto layout = walk_riff_wave(c.file);
        // Stops the test here, as the lines below reach through `layout`, which holds nothing but
        // a reason when the file is refused.
        ASSERT_TRUE(layout) << layout.why;
        EXPECT_EQ(layout->coding, c.coding);
        EXPECT_EQ(layout->channels, c.channels);
        EXPECT_EQ(layout->rate, c.rate);
        EXPECT_EQ(layout->bits, c.bits);
        EXPECT_EQ(layout->frames, c.frames);
        // The frames are where the data chunk holds them, whole frames only.
        const Bytes id = text("data");
        // Finds the first "data" in the file's bytes, without the walk's help. A new case must
        // therefore not have that text earlier, for instance in a LIST chunk's comment.
        const auto at = std::search(c.file.begin(), c.file.end(), id.begin(), id.end()) - c.file.begin();
        // Compares addresses, not bytes: the layout must point into the caller's file, 8 bytes
        // past the start of the data chunk, and not hold a copy. So the file's bytes have to
        // outlive the layout.
        EXPECT_EQ(layout->data.data(), c.file.data() + at + 8);
        // A part of a frame at the end is left out of the span: 42 bytes of 4-byte frames give 10
        // frames and a span of 40 bytes.
        EXPECT_EQ(layout->data.size(), c.frames * layout->frame_bytes());
    }
}

// Most rows break one rule in an otherwise good file, so that the reason given can be tied to it.
// Where a file breaks two, the expected text also fixes which check comes first.
TEST(RiffWave, WhatIsRefusedAndWhy) {
    const Bytes data = chunk("data", frames(8));
    Bytes rifx = wav(pcm8, 8);
    // Only the form's mark is changed here and in the RF64 file below; the rest would be accepted.
    rifx[3] = 'X';
    Bytes rf64 = wav(pcm8, 8);
    std::memcpy(rf64.data(), "RF64", 4);
    // The 40-byte file that once held start-up for ever inside libsndfile.
    const Bytes list_past_parent = riff(chunk("LIST", text("INFO") + chunk("zzzz", frames(8), true, 0xFFFFFFF7)));
    // 12 bytes of RIFF header and WAVE, 12 of LIST header and INFO, 8 of the zzzz header and its 8
    // bytes. The LIST and RIFF sizes are true; only the innermost size is false, so checking the
    // outer chunks alone would not find it.
    ASSERT_EQ(list_past_parent.size(), 40u);
    // A chunk that states more than the rest of the file is "cut short", with both numbers; one
    // that fits in the file but not in its LIST "runs past the end" of it. One byte missing is
    // forgiven only as a pad byte: with even chunks, a RIFF size 1 too large is refused.
    const struct {
        const char* what;
        Bytes file;
        const char* why;
    } cases[] = {
        {"nothing", {}, "it is not a WAV file (RIFF WAVE)"},
        {"RIFX", rifx, "it is not a WAV file (RIFF WAVE)"},
        {"RF64", rf64, "it is not a WAV file (RIFF WAVE)"},
        {"a RIFF form of another kind", text("RIFF") + Bytes{4, 0, 0, 0} + text("AVI "),
         "it is not a WAV file (RIFF WAVE)"},
        {"a RIFF chunk stating too little for its form", text("RIFF") + Bytes{3, 0, 0, 0} + text("WAVE"),
         "its RIFF chunk is too short to be a WAV file"},
        {"a RIFF chunk stating 2 bytes more than the file", riff(pcm8 + data, 2),
         "it is cut short: its RIFF chunk states 46 bytes, the file holds 44"},
        {"a RIFF chunk stating 1 byte more, no pad byte missing", riff(pcm8 + data, 1),
         "it is cut short: it ends before its RIFF chunk does"},
        {"a LIST sub-chunk stating 0xFFFFFFF7 bytes", list_past_parent,
         "it is cut short: its zzzz chunk states 4294967287 bytes, the file holds 8"},
        {"a data chunk stating more than the file holds", riff(pcm8 + chunk("data", frames(8), true, 9)),
         "it is cut short: its data chunk states 9 bytes, the file holds 8"},
        {"a chunk named with four spaces, past the file", riff(pcm8 + chunk("    ", frames(8), true, 10)),
         "it is cut short: its unnamed chunk states 10 bytes, the file holds 8"},
        {"a chunk named with no text, past the file", riff(pcm8 + chunk("\x01zzz", frames(8), true, 10)),
         "it is cut short: a chunk states 10 bytes, the file holds 8"},
        {"a chunk running past its LIST", riff(chunk("LIST", text("INFO") + chunk("INAM", text("ab"), true, 3)) +
                                               pcm8 + data),
         "its INAM chunk runs past the end of its LIST chunk"},
        {"a chunk's header cut short", riff(pcm8 + data + text("junk")),
         "it is cut short: it ends before its RIFF chunk does"},
        {"bytes that make no chunk in a LIST", riff(chunk("LIST", text("INFO") + text("abcd")) + pcm8 + data),
         "bytes that make no chunk are left at the end of its LIST chunk"},
        {"a LIST without its type", riff(chunk("LIST", text("IN")) + pcm8 + data),
         "its LIST chunk is too short to hold its type"},
        {"LIST chunks 9 deep", riff(nested_lists(9) + pcm8 + data), "its LIST chunks nest more than 8 deep"},
        {"no fmt", riff(data), "its data chunk comes before its fmt chunk"},
        {"no fmt, no data", riff(chunk("junk", frames(4))), "it has no fmt chunk"},
        {"no data", riff(pcm8), "it has no data chunk"},
        {"fmt after data", riff(data + pcm8), "its data chunk comes before its fmt chunk"},
        {"two fmt", riff(pcm8 + pcm8 + data), "it has two fmt chunks"},
        {"two data", riff(pcm8 + data + data), "it has two data chunks"},
        {"a fmt chunk too short", riff(chunk("fmt ", Bytes(14, 1)) + data), "its fmt chunk is too short"},
        {"an extensible fmt chunk too short", riff(chunk("fmt ", Bytes{0xFE, 0xFF} + Bytes(20, 1)) + data),
         "its extensible fmt chunk is too short"},
        {"an extensible fmt chunk of an unknown sub-format", wav(extensible(1, 1, 8000, 16, 16, false), 8),
         "its extensible fmt chunk names no format of WAV files"},
        {"MS ADPCM", wav(fmt(2, 1, 8000, 4, 256), 512), "it is coded as format 2, not PCM, float, A-law or µ-law"},
        {"an extensible ADPCM", wav(extensible(0x11, 1, 8000, 4, 4), 8),
         "it is coded as format 17, not PCM, float, A-law or µ-law"},
        {"12-bit PCM", wav(fmt(1, 1, 8000, 12, 2), 8), "its fmt chunk states 12 bits a value, which format 1 does not have"},
        {"16-bit float", wav(fmt(3, 1, 8000, 16), 8), "its fmt chunk states 16 bits a value, which format 3 does not have"},
        {"16-bit A-law", wav(fmt(6, 1, 8000, 16), 8), "its fmt chunk states 16 bits a value, which format 6 does not have"},
        {"no channels", wav(fmt(1, 0, 8000, 8, 0), 8), "its fmt chunk states no channels"},
        {"no rate", wav(fmt(1, 1, 0, 8), 8), "its rate of 0 frames a second is outside 1..192000"},
        {"a rate too high", wav(fmt(1, 1, 192001, 8), 8), "its rate of 192001 frames a second is outside 1..192000"},
        {"frames of the wrong size", wav(fmt(1, 2, 8000, 16, 2), 8), "its fmt chunk states frames of 2 bytes, not 4"},
        {"no frames", wav(pcm8, 0), "it holds no frames"},
        {"a part of a frame alone", wav(pcm16_stereo, 3), "it holds no frames"},
    };
    // Uses EXPECT throughout, so one wrong row does not hide the others.
    for (const auto& c : cases) {
        const auto layout = walk_riff_wave(c.file);
        EXPECT_FALSE(layout) << c.what;
        // The whole text is compared, numbers and chunk names included, so a change to a message's
        // wording has to be made here too.
        EXPECT_EQ(layout.why, c.why) << c.what;
    }
}

// The caps count the frames decoded with all their channels, before they are
// mixed down: 1 byte a value for 8-bit PCM, 2 for every other coding.
TEST(RiffWave, FramesDecodedWithTheirChannelsWithinTheCap) {
    constexpr size_t cap = size_t{16} << 20;
    // One byte a value in the file and decoded, so the file's data may be exactly the cap. Two
    // bytes more are one more stereo frame, hence 16777218 in the reason.
    EXPECT_TRUE(walk_riff_wave(wav(fmt(1, 2, 8000, 8), cap)));
    EXPECT_EQ(walk_riff_wave(wav(fmt(1, 2, 8000, 8), cap + 2)).why,
              "decoded with its channels it would take 16777218 bytes, more than the 16 MiB a sample may");
    // A-law's single byte decodes to 2, so half the cap in the file reaches it exactly, and one
    // more byte gives 16777218 again.
    EXPECT_TRUE(walk_riff_wave(wav(fmt(6, 1, 8000, 8), cap / 2)));
    EXPECT_EQ(walk_riff_wave(wav(fmt(6, 1, 8000, 8), cap / 2 + 1)).why,
              "decoded with its channels it would take 16777218 bytes, more than the 16 MiB a sample may");
    // 255 channels of 24 bits, 3 bytes a value in the file, 2 decoded.
    const size_t frame = 255 * 3, most = cap / (255 * 2);
    // 16777216 / 510 gives 32896 frames, decoded to 16776960 bytes; one more frame makes 16777470,
    // over the cap. In the file the accepted frames take 25165440 bytes, which shows that it is
    // the decoded size that counts, not the size stored.
    EXPECT_TRUE(walk_riff_wave(wav(fmt(1, 255, 8000, 24), most * frame)));
    EXPECT_FALSE(walk_riff_wave(wav(fmt(1, 255, 8000, 24), (most + 1) * frame)));
}

// What libsndfile decodes from `file` written out whole, mixed down as the
// program keeps samples: unsigned, 8 bits for 8-bit PCM, else 16.
std::vector<int> libsndfile_values(const Bytes& file, bool eight) {
    // Declared before the file is written and opened, so it goes away only after sf_close, on
    // either way out.
    ScratchDir dir;
    write_file("whole.wav", file);
    SF_INFO info{};
    SNDFILE* f = sf_open("whole.wav", SFM_READ, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // EXPECT_NE does not return, so without this the calls below would be given a null handle.
    if (f == nullptr)
        return {};
    // float_frames goes beyond full scale, and without clipping libsndfile may wrap such values
    // round when it turns them into shorts. It must be set before the frames are read.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<short> all(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(f, all.data(), info.frames), info.frames);
    sf_close(f);
    std::vector<int> values;
    for (sf_count_t k = 0; k < info.frames; ++k) {
        // The channels are summed as int, where adding shorts of the same sign could pass a
        // short's range.
        int sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += all[static_cast<size_t>(k * info.channels + c)];
        // Integer division drops the fraction towards zero, so -3 / 2 is -1. The program's own
        // mixing must round the same way or the values differ by one.
        const int v = sum / info.channels;
        // libsndfile gives 8-bit values as shorts, (byte - 128) * 256. A stereo frame of 72 and
        // 109 gives -14336 and -4864, the mean -9600, shifted down to -38, and so 90. For 16 bits
        // the shift of 32768 turns -32768..32767 into 0..65535.
        values.push_back(eight ? (v >> 8) + 128 : v + 32768);
    }
    return values;
}

// Reads one value a frame, so it is right only for mono samples; the test checks `stereo`
// separately. Bits other than 8 are taken as 16.
std::vector<int> decoded_values(const DecodedSample& s) {
    std::vector<int> values;
    for (size_t k = 0; k < s.frames; ++k) {
        if (s.bits == 8) {
            values.push_back(s.data[k]);
        } else {
            uint16_t v;
            // Copied out rather than read through a uint16_t pointer, as `data` is a run of bytes;
            // the value is taken in the machine's own byte order.
            std::memcpy(&v, s.data.data() + 2 * k, 2);
            values.push_back(v);
        }
    }
    return values;
}

// Float frames beyond full scale, and every other value: clipped, not wrapped.
Bytes float_frames(size_t count, int width) {
    // `count` is values, not frames: 40 values in a stereo file make 20 frames.
    Bytes b;
    for (size_t k = 0; k < count; ++k) {
        // Runs in 23 steps from -11/7 to 11/7, about -1.57 to 1.57. The first 4 and last 4 steps
        // lie beyond full scale, the others within it, so both clipping and plain conversion are
        // tried.
        const double v = (static_cast<double>(k % 23) - 11.0) / 7.0;
        if (width == 4) {
            const auto f = static_cast<float>(v);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            le(b, u, 4);
        } else {
            uint64_t u;
            std::memcpy(&u, &v, 8);
            // Low half first, then the high one, which together make the 8 bytes little-endian.
            le(b, static_cast<uint32_t>(u), 4);
            le(b, static_cast<uint32_t>(u >> 32), 4);
        }
    }
    return b;
}

TEST(WavSample, DecodedAsLibsndfileDecodesTheWholeFile) {
    // The comment has 17 characters, so its chunk needs a pad byte inside the LIST: the chunks
    // after it are found only if that byte is stepped over.
    const Bytes info = list("INFO", chunk("ICMT", text("a comment of ours")));
    const struct {
        const char* what;
        Bytes file;
        int bits;
    } cases[] = {
        {"8-bit PCM, a LIST chunk before the frames", riff(info + pcm8 + chunk("data", frames(50))), 8},
        {"8-bit stereo PCM", wav(fmt(1, 2, 11025, 8), 60), 8},
        {"16-bit stereo PCM", wav(pcm16_stereo, 200), 16},
        {"24-bit PCM of 3 channels", wav(fmt(1, 3, 16000, 24), 90), 16},
        {"32-bit PCM", wav(fmt(1, 1, 16000, 32), 80), 16},
        {"32-bit float", riff(fmt(3, 1, 8000, 32) + chunk("data", float_frames(40, 4))), 16},
        {"64-bit float, stereo", riff(fmt(3, 2, 8000, 64) + chunk("data", float_frames(40, 8))), 16},
        {"A-law", wav(fmt(6, 1, 8000, 8), 77), 16},
        {"µ-law, stereo", wav(fmt(7, 2, 8000, 8), 78), 16},
        {"extensible 16-bit PCM", wav(extensible(1, 2, 44100, 16, 16), 80), 16},
        {"extensible 8-bit PCM", wav(extensible(1, 1, 44100, 8, 8), 33), 8},
        {"an odd data chunk without its pad byte, and chunks after it",
         riff(fmt(1, 1, 8000, 16) + chunk("data", frames(64)) + chunk("cue ", Bytes(28, 0)) +
              chunk("note", frames(7), false)),
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sample = decode_sample_file(c.file);
        // Must come before the uses of `sample` below. It also stands in for a check of `layout`,
        // which is used unchecked on the ground that a file that decodes has passed the walk.
        ASSERT_TRUE(sample) << sample.why;
        const auto layout = walk_riff_wave(c.file);
        EXPECT_EQ(sample->bits, c.bits);
        EXPECT_FALSE(sample->stereo);
        EXPECT_EQ(sample->freq, layout->rate);
        EXPECT_EQ(sample->frames, layout->frames);
        // One value a frame whatever the file's channels: 90 bytes of 24-bit, 3-channel PCM are 10
        // frames, kept as 20 bytes.
        EXPECT_EQ(sample->data.size(), sample->frames * static_cast<size_t>(c.bits / 8));
        // The two sides get their bytes by different ways, ours from memory and libsndfile's from
        // a file on disk, so a wrong offset or length in ours shows up as different values.
        EXPECT_EQ(decoded_values(*sample), libsndfile_values(c.file, c.bits == 8));
    }
}

TEST(WavSample, RefusedAsTheWalkRefuses) {
    Bytes cut = wav(pcm16_stereo, 40);
    // The file had 84 bytes and keeps 80, while its RIFF and data chunks still state their full
    // sizes: a file whose end was lost.
    cut.resize(cut.size() - 4);
    const auto sample = decode_sample_file(cut);
    EXPECT_FALSE(sample);
    // Compared with the walk's own reason and not a fixed text: decoding must pass the reason on
    // unchanged, while its wording is held by the RiffWave tests.
    EXPECT_EQ(sample.why, walk_riff_wave(cut).why);
}

}  // namespace
