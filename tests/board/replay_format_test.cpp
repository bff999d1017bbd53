// Replays in memory and on disk: the recorder's journal, the file written and read
// back, and every kind of damage the reader refuses.
#include "board/replay_format.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "board/crc32.h"
#include "board_fixture.h"

namespace {

// Supplies the setup that the recorded replays share. Its four ROM entries and two high score
// bytes are parts of the header that vary in length, so they decide where everything after them
// lies in the encoded file.
ReplaySetup demo_setup() {
    ReplaySetup setup;
    setup.game = 0;
    setup.dip_switches = 0x8B;
    setup.sound = 1;
    setup.rom_files = {{0x800, 0x11111111}, {0x800, 0x22222222}, {0x800, 0x33333333}, {0x800, 0x44444444}};
    setup.kept_high_score = std::vector<uint8_t>{0x50, 0x12};
    return setup;
}

// Fixture for replays made from the live board memory. The recorder hashes the board's own state,
// so recorded() has to change ram itself, and the tests need the board that BoardTest sets up.
class ReplayFile : public BoardTest {
protected:
    // A replay of `frames` frames from the recorder: ticks 1000 instructions apart,
    // port 1 read at every tick's instruction less 10 and changing every 7th time,
    // port 2 changing once; RAM changed at each tick so that every hash differs.
    Replay recorded(uint32_t frames, uint16_t interval = 4) {
        // The loop runs one tick past the last whole frame, and finished() cuts that half frame
        // off again. With frames = 9 there are 19 ticks and 9 frames; with frames = 0 a single
        // tick leaves an empty journal.
        ReplayRecorder recorder;
        recorder.start(demo_setup(), interval);
        uint64_t count = 0;
        for (uint32_t t = 1; t <= frames * journal_ticks_per_frame + 1; ++t) {
            // Steps of 1001, 1002 and 1000 in turn put the ticks at 1001, 2003, 3003 and so on, so
            // the deltas in the journal are not all the same.
            count += 1000 + t % 3;
            // Reads 0x81 for ticks 1-6, 0x91 for 7-13, then 0x81 again. Both port reads have
            // counts below the tick's and in rising order, because the journal must be in order.
            recorder.port_read(1, static_cast<uint8_t>(0x81 | ((t / 7) % 2) << 4), count - 10);
            recorder.port_read(2, t < 5 ? 0x00 : 0x04, count - 5);
            // Written before the tick, since a tick that ends a frame hashes the RAM as it then
            // stands.
            ram[t % ram.size()] = static_cast<uint8_t>(t);
            recorder.tick(count);
        }
        return recorder.finished();
    }
};

// Bytes with the CRCs of header, segments and end made good again after an edit:
// `segments` the byte offsets of the segments' starts.
struct Layout {
    size_t header_end;              // offset of the header's CRC
    std::vector<size_t> segments;   // where each segment starts
    size_t end;                     // where the end starts
};

// Reads a little-endian number; at + 3 must lie inside the vector. The top byte is cast before its
// shift because a promoted int would be shifted into its sign bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> 8 * k);
}

// Finds the offsets by walking the length fields alone, without checking any CRC, so it works on a
// file whose contents were edited but whose lengths still hold. For demo_setup the header's CRC is
// at 12 + 4 * 6 + 1 + 2 + 8 = 47 and the first segment at 51.
Layout layout_of(const std::vector<uint8_t>& file) {
    Layout l;
    const size_t roms = file[11];
    size_t at = 12 + roms * 6;
    // One length byte, then that many bytes of high score; the eight bytes stepped over next end
    // the part that the header's CRC covers.
    at += 1 + file[at];
    at += 8;
    l.header_end = at;
    at += 4;
    while (file[at] == 'S') {
        l.segments.push_back(at);
        // The packed size is at offset 19 of a segment, after the tag, first frame, frame count,
        // start count and unpacked size. The packed journal itself starts at 23.
        const uint32_t packed = le32(file, at + 1 + 4 + 2 + 8 + 4);
        at += 1 + 4 + 2 + 8 + 4 + 4 + packed + 8 + 4;
    }
    l.end = at;
    return l;
}

// Works from the inside out. The last CRC covers the whole file before it, the CRCs of header and
// segments included, so it has to be written after them.
void reseal(std::vector<uint8_t>& file) {
    const Layout l = layout_of(file);
    put32(file, l.header_end, crc32_of(std::span(file).first(l.header_end)));
    for (size_t k = 0; k < l.segments.size(); ++k) {
        // A segment's CRC is its last four bytes, directly before the next segment or, for the
        // last segment, before the end.
        const size_t next = k + 1 < l.segments.size() ? l.segments[k + 1] : l.end;
        put32(file, next - 4, crc32_of(std::span(file).subspan(l.segments[k], next - 4 - l.segments[k])));
    }
    put32(file, file.size() - 4, crc32_of(std::span(file).first(file.size() - 4)));
}

// For tests that need only the verdict; the decoded replay is dropped.
ReplayCheck check_of(const std::vector<uint8_t>& file) {
    Replay out;
    return decode_replay_file(file, out).check;
}

TEST_F(ReplayFile, RecorderKeepsTicksAndOnlyThePortsChanges) {
    ReplayRecorder recorder;
    recorder.start(demo_setup(), 2);
    recorder.port_read(1, 0x81, 5);
    recorder.port_read(1, 0x81, 7);  // no change: not journalled
    // The first read of a port is journalled even when its value is 0, so a recorder that took 0
    // as the value before would fail here.
    recorder.port_read(2, 0x00, 8);
    recorder.port_read(3, 0x55, 9);  // not an input port
    EXPECT_FALSE(recorder.tick(10));
    recorder.port_read(1, 0x91, 12);
    EXPECT_FALSE(recorder.tick(20));  // frame 1 ends: no checkpoint due
    EXPECT_FALSE(recorder.tick(30));
    EXPECT_TRUE(recorder.tick(40));   // frame 2: the checkpoint
    recorder.port_read(1, 0x81, 45);
    EXPECT_FALSE(recorder.tick(50));  // half a frame: cut from the finished replay

    const Replay r = recorder.finished();
    const std::vector<JournalEvent> expected{{5, JournalKind::port1, 0x81}, {8, JournalKind::port2, 0x00},
                                             {10, JournalKind::tick, 0},   {12, JournalKind::port1, 0x91},
                                             {20, JournalKind::tick, 0},   {30, JournalKind::tick, 0},
                                             {40, JournalKind::tick, 0}};
    EXPECT_EQ(r.journal, expected);
    // Five ticks at two to a frame make two whole frames; the read at 45 goes with the half frame,
    // as the tick at 50 does.
    EXPECT_EQ(r.frames, 2u);
    EXPECT_EQ(r.checkpoints.size(), 1u);
}

TEST_F(ReplayFile, FinishedReplayEndsWithTheLastFramesHash) {
    ReplayRecorder recorder;
    recorder.start(demo_setup(), 2);
    // Taken before RAM changes, to match the hash that start() keeps as power_on_hash.
    const uint64_t power_on = board_state_hash();
    // Calling finished() does not end the recording: the ticks below go on in the same recorder.
    EXPECT_EQ(recorder.finished().checkpoints, std::vector<uint64_t>{});
    EXPECT_EQ(recorder.finished().power_on_hash, power_on);
    recorder.tick(10);
    ram[5] = 9;
    recorder.tick(20);  // frame 1 ends here, with this RAM
    const uint64_t frame_1 = board_state_hash();
    // Changed after frame 1 has ended. The last checkpoint must still be frame 1's hash, so it has
    // to be taken at the end of the frame and not when finished() is called.
    ram[6] = 9;
    recorder.tick(30);
    const Replay r = recorder.finished();
    EXPECT_EQ(r.frames, 1u);
    EXPECT_EQ(r.checkpoints, std::vector<uint64_t>{frame_1});
    EXPECT_NE(frame_1, power_on);
}

TEST_F(ReplayFile, WrittenAndReadBack) {
    // With a checkpoint every 4 frames these are no segment at all, a lone short one (1 and 3),
    // exactly one full (4), two full and a short one (9), and three full (12).
    for (const uint32_t frames : {0u, 1u, 3u, 4u, 9u, 12u}) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        const Replay r = recorded(frames);
        ASSERT_EQ(r.frames, frames);
        EXPECT_EQ(r.checkpoints.size(), checkpoint_count(frames, 4));
        const std::vector<uint8_t> file = encode_replay_file(r);
        Replay back;
        const ReplayRead read = decode_replay_file(file, back);
        ASSERT_EQ(read.check, ReplayCheck::good) << read.detail;
        EXPECT_EQ(back, r);
        // The same replay must give the same bytes, so nothing in the file may depend on anything
        // but the replay.
        EXPECT_EQ(encode_replay_file(back), file);
    }
}

TEST_F(ReplayFile, SetupWithoutHighScoreReadBack) {
    // The setup is edited after the recording; the journal and hashes do not depend on these
    // fields, so the file stays valid. Game 4 is accepted where the damage table has game 5
    // refused.
    Replay r = recorded(2);
    r.setup.kept_high_score.reset();
    r.setup.game = 4;
    r.setup.sound = 0;
    Replay back;
    ASSERT_EQ(decode_replay_file(encode_replay_file(r), back).check, ReplayCheck::good);
    EXPECT_EQ(back.setup, r.setup);
}

TEST_F(ReplayFile, EveryCutIsRefused) {
    const std::vector<uint8_t> file = encode_replay_file(recorded(9));
    for (size_t size = 0; size < file.size(); ++size) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(size));
        const ReplayCheck check = check_of(cut);
        // A cut between segments reads as a last segment with no end after it.
        EXPECT_TRUE(check == ReplayCheck::cut_short || check == ReplayCheck::damaged) << size << ": " << replay_check_text(check);
        // Below 6 bytes the magic word and version are not whole, and from the start of the end on
        // either answer will do. Between the two, even a cut exactly between segments must be told
        // as cut_short.
        if (size >= 6 && size < layout_of(file).end) {
            EXPECT_EQ(check, ReplayCheck::cut_short) << size;
        }
    }
}

TEST_F(ReplayFile, EveryByteChangedIsRefused) {
    const std::vector<uint8_t> file = encode_replay_file(recorded(9));
    for (size_t at = 0; at < file.size(); ++at) {
        std::vector<uint8_t> bad = file;
        // Flips a single bit and leaves the CRCs as they were. A CRC-32 catches every one-bit
        // error, but a changed tag or length may be refused earlier, so only "not good" is asked
        // for.
        bad[at] ^= 0x20;
        EXPECT_NE(check_of(bad), ReplayCheck::good) << "byte " << at;
    }
}

struct Damage {
    const char* name;
    // Edits the bytes in place. The layout is that of the undamaged file, so its offsets hold only
    // until the edit changes a length.
    void (*edit)(std::vector<uint8_t>& file, const Layout& l);
    ReplayCheck expected;
};

// Each edit is made with every CRC made good again, so that the check behind the
// CRCs is the one that refuses it.
const Damage damages[] = {
    {"another magic word", [](auto& f, auto&) { f[0] = 'X'; }, ReplayCheck::not_a_replay},
    {"another version", [](auto& f, auto&) { f[4] = 2; }, ReplayCheck::other_version},
    {"a byte after the end", [](auto& f, auto&) { f.push_back(0); }, ReplayCheck::too_long},
    {"game 5", [](auto& f, auto&) { f[6] = 5; }, ReplayCheck::damaged},
    {"sound switch 2", [](auto& f, auto&) { f[8] = 2; }, ReplayCheck::damaged},
    {"no frames between checkpoints", [](auto& f, auto&) { f[9] = f[10] = 0; }, ReplayCheck::damaged},
    {"a segment's first frame moved", [](auto& f, auto& l) { f[l.segments[1] + 1] ^= 1; }, ReplayCheck::out_of_order},
    {"a segment's start count moved", [](auto& f, auto& l) { f[l.segments[1] + 7] ^= 1; }, ReplayCheck::out_of_order},
    {"a segment of more frames than the interval", [](auto& f, auto& l) { f[l.segments[0] + 5] = 9; }, ReplayCheck::damaged},
    {"the end's frame count", [](auto& f, auto& l) { f[l.end + 1] ^= 1; }, ReplayCheck::damaged},
    {"the end's hash", [](auto& f, auto& l) { f[l.end + 5] ^= 1; }, ReplayCheck::damaged},
    {"no end tag", [](auto& f, auto& l) { f[l.end] = 'X'; }, ReplayCheck::damaged},
    {"a journal that does not unpack", [](auto& f, auto& l) { f[l.segments[0] + 1 + 4 + 2 + 8 + 4 + 4 + 3] ^= 0xFF; }, ReplayCheck::damaged},
    {"an unpacked size that does not match", [](auto& f, auto& l) { f[l.segments[0] + 1 + 4 + 2 + 8] ^= 1; }, ReplayCheck::damaged},
};

TEST_F(ReplayFile, DamageBehindTheCrcsIsRefusedForWhatItIs) {
    const std::vector<uint8_t> file = encode_replay_file(recorded(9));
    const Layout l = layout_of(file);
    // Nine frames at an interval of 4 give segments of 4, 4 and 1. Some edits index segments[1],
    // so the test must stop here if there are fewer.
    ASSERT_EQ(l.segments.size(), 3u);
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = file;
        d.edit(bad, l);
        // Without this step a CRC would refuse the file first, and the check meant by the table
        // would never be reached.
        reseal(bad);
        Replay out;
        const ReplayRead read = decode_replay_file(bad, out);
        EXPECT_EQ(read.check, d.expected) << d.name << ": " << replay_check_text(read.check) << ", " << read.detail;
        EXPECT_FALSE(read.detail.empty()) << d.name;
    }
}

// Journals that the encoder writes as given, each wrong in one way.
struct BadJournal {
    const char* name;
    std::vector<JournalEvent> events;  // of a one-frame segment from count 0
    ReplayCheck expected;
};

// A one-frame segment needs exactly two ticks. The rows about order or port values have two, so
// the number of ticks cannot be what refuses them.
const BadJournal bad_journals[] = {
    {"a tick at the tick before's instruction", {{10, JournalKind::tick, 0}, {10, JournalKind::tick, 0}}, ReplayCheck::out_of_order},
    {"a tick before the first instruction", {{0, JournalKind::tick, 0}, {10, JournalKind::tick, 0}}, ReplayCheck::out_of_order},
    {"a port changed to the value it had",
     {{1, JournalKind::port1, 0x81}, {5, JournalKind::port1, 0x81}, {10, JournalKind::tick, 0}, {20, JournalKind::tick, 0}},
     ReplayCheck::out_of_order},
    {"three ticks in a frame", {{10, JournalKind::tick, 0}, {20, JournalKind::tick, 0}, {30, JournalKind::tick, 0}}, ReplayCheck::out_of_order},
    {"one tick in a frame", {{10, JournalKind::tick, 0}}, ReplayCheck::damaged},
    {"a port's value after the last tick",
     {{10, JournalKind::tick, 0}, {20, JournalKind::tick, 0}, {25, JournalKind::port2, 0x04}}, ReplayCheck::out_of_order},
};

TEST_F(ReplayFile, JournalsOutOfOrderAreRefused) {
    Replay header = recorded(0);
    // Makes a segment of one frame a full interval, which the hand-made segment below has to be.
    header.checkpoint_frames = 1;
    for (const BadJournal& j : bad_journals) {
        std::vector<uint8_t> file = encode_replay_header(header);
        const std::vector<uint8_t> segment = encode_replay_segment(0, 1, 0, j.events, 0x1234);
        file.insert(file.end(), segment.begin(), segment.end());
        // The end's CRC covers all bytes before it, so the segment must already be in the file.
        // The hash is the segment's own 0x1234, because an end with another hash is refused.
        const std::vector<uint8_t> end = encode_replay_end(file, 1, 0x1234);
        file.insert(file.end(), end.begin(), end.end());
        Replay out;
        const ReplayRead read = decode_replay_file(file, out);
        EXPECT_EQ(read.check, j.expected) << j.name << ": " << read.detail;
    }
}

// A one-frame file whose segment's journal is `raw`, packed as the format says.
std::vector<uint8_t> file_with_raw_journal(const Replay& header, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> file = encode_replay_header(header);
    // Where the segment's CRC starts to count; the header has a CRC of its own.
    const size_t start = file.size();
    // compress2 takes the room available in packed_size and leaves the size used there, hence the
    // resize after it.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);
    // The segment is built byte by byte because encode_replay_segment takes events, and from those
    // the malformed entries tested below could not be made.
    file.push_back('S');
    for (int k = 0; k < 4; ++k) file.push_back(0);  // first frame
    file.push_back(1), file.push_back(0);           // frames
    for (int k = 0; k < 8; ++k) file.push_back(0);  // start count
    for (const uint32_t v : {static_cast<uint32_t>(raw.size()), static_cast<uint32_t>(packed.size())})
        for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(v >> 8 * k));
    file.insert(file.end(), packed.begin(), packed.end());
    // Little-endian, so the 7 comes first. The reader does not recompute the hash from a board; it
    // only has to agree with the 7 given to the end.
    file.push_back(7);
    for (int k = 0; k < 7; ++k) file.push_back(0);  // hash 7
    const uint32_t crc = crc32_of(std::span(file).subspan(start));
    for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(crc >> 8 * k));
    const std::vector<uint8_t> end = encode_replay_end(file, 1, 7);
    file.insert(file.end(), end.begin(), end.end());
    return file;
}

TEST_F(ReplayFile, JournalEntriesAreReadInTheirShortestFormOnly) {
    Replay header = recorded(0);
    header.checkpoint_frames = 1;
    // Ticks at 1 and 2: deltas 1 and 1, kind 0, so the number 4 each.
    Replay out;
    ASSERT_EQ(decode_replay_file(file_with_raw_journal(header, {0x04, 0x04}), out).check, ReplayCheck::good);
    EXPECT_EQ(out.journal, (std::vector<JournalEvent>{{1, JournalKind::tick, 0}, {2, JournalKind::tick, 0}}));
    // An entry is delta * 4 + kind in groups of seven bits, lowest first, the top bit saying that
    // more follow. 0x84 0x00 is thus 4 again, and would give two good ticks if long forms were let
    // through. Nine 0xFF bytes fill 63 bits, so the 0x7F after them has six bits too many. 0x07 is
    // delta 1 with kind 3, and 0x05 is a port entry whose value byte is missing.
    const struct {
        const char* name;
        std::vector<uint8_t> raw;
    } refused[] = {
        {"4 in two bytes", {0x84, 0x00, 0x04}},
        {"a number cut short", {0x04, 0x84}},
        {"a number past 64 bits", {0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"an entry of kind 3", {0x04, 0x07}},
        {"a port's value cut short", {0x04, 0x04, 0x05}},
    };
    for (const auto& r : refused) {
        const ReplayRead read = decode_replay_file(file_with_raw_journal(header, r.raw), out);
        EXPECT_EQ(read.check, ReplayCheck::damaged) << r.name << ": " << read.detail;
    }
}

}  // namespace
