// Writing and reading replay files, field by field.
#include "board/replay_format.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "board/crc32.h"

namespace {

// The first byte of each record after the header. The decoder's loop goes by it: another segment
// to read, or the end record that closes the file.
constexpr uint8_t segment_tag = 'S';
constexpr uint8_t end_tag = 'E';

// Appends fields to a vector it only refers to, so the vector must outlive it. Numbers go out low
// byte first, each width built from two of the next narrower one, whatever the byte order of the
// host.
struct Writer {
    std::vector<uint8_t>& out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void bytes(std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    // Seven bits a byte, lowest first, with the top bit set on each byte but the last: 300 goes
    // out as AC 02. Zero still takes one byte, 00.
    void varint(uint64_t v) {
        while (v >= 0x80) {
            u8(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<uint8_t>(v));
    }
    // The CRC is worked out before u32 appends it, so it covers everything from `start` up to
    // itself, and must be the last field written.
    void crc_of_all_from(size_t start) { u32(crc32_of(std::span(out).subspan(start))); }
};

// Reads fields from a span; once a read runs past the end, every later read gives
// 0 and `cut` stays set.
struct Reader {
    std::span<const uint8_t> in;
    size_t at = 0;
    bool cut = false;

    // Compared with what is left rather than as at + n, which a huge n could wrap. `at` never
    // passes the size, so the subtraction cannot.
    bool has(size_t n) const { return !cut && in.size() - at >= n; }
    uint8_t u8() {
        if (!has(1)) {
            cut = true;
            return 0;
        }
        return in[at++];
    }
    // The low half is read in a statement of its own, here and in the wider reads, because C++
    // does not fix which operand of | is evaluated first.
    uint16_t u16() {
        const uint8_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    uint32_t u32() {
        const uint16_t lo = u16();
        return lo | static_cast<uint32_t>(u16()) << 16;
    }
    uint64_t u64() {
        const uint32_t lo = u32();
        return lo | static_cast<uint64_t>(u32()) << 32;
    }
    // A view into `in`, not a copy, so it lives only as long as the input does. When fewer than n
    // bytes are left it gives none of them and moves to the end.
    std::span<const uint8_t> bytes(size_t n) {
        if (!has(n)) {
            cut = true;
            at = in.size();
            return {};
        }
        const auto b = in.subspan(at, n);
        at += n;
        return b;
    }
    // The shortest LEB128 form only; nothing when it is longer, overflows or is cut.
    std::optional<uint64_t> varint() {
        uint64_t v = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            if (!has(1)) {
                cut = true;
                return std::nullopt;
            }
            const uint8_t byte = in[at++];
            const uint64_t part = byte & 0x7F;
            // The tenth byte has room for bit 63 alone, so a part above 1 would lose bits in the
            // shift.
            if (shift == 63 && part > 1) return std::nullopt;
            v |= part << shift;
            if (!(byte & 0x80)) {
                if (byte == 0 && shift > 0) return std::nullopt;  // a longer form than needed
                return v;
            }
        }
        // Reached when the tenth byte still announces another one.
        return std::nullopt;
    }
};

// These numbers are part of the file format. decode_replay_file tests for the same 0, 1 and 2 and
// refuses 3, so the two must change together.
uint8_t kind_bits(JournalKind kind) {
    switch (kind) {
        case JournalKind::tick: return 0;
        case JournalKind::port1: return 1;
        case JournalKind::port2: return 2;
    }
    return 3;
}

std::vector<uint8_t> pack(std::span<const uint8_t> raw) {
    // Holds the room on the way into compress2 and the length really used on the way out, which is
    // why the vector is cut to it afterwards. A failure gives an empty vector.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) packed_size = 0;
    packed.resize(packed_size);
    return packed;
}

// Exactly `raw_size` bytes from exactly the whole of `packed`.
std::optional<std::vector<uint8_t>> unpack(std::span<const uint8_t> packed, uint32_t raw_size) {
    std::vector<uint8_t> raw(raw_size);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    uint8_t spare = 0;
    // An empty vector's data() may be null, and inflate refuses a null output pointer even with no
    // room to fill. The spare byte gives it a valid one.
    z.next_out = raw_size ? raw.data() : &spare;
    z.avail_out = raw_size;
    int status = inflate(&z, Z_FINISH);
    // A stream that would give more than raw_size: one byte of room more shows it.
    if (status == Z_BUF_ERROR && z.avail_out == 0) {
        z.next_out = &spare;
        z.avail_out = 1;
        status = inflate(&z, Z_FINISH);
        if (status == Z_STREAM_END || z.avail_out == 0) status = Z_DATA_ERROR;
    }
    // Three things must hold: the stream reached its own end with its checksum right, no input is
    // left over behind it, and it gave as many bytes as the segment said.
    const bool whole = status == Z_STREAM_END && z.avail_in == 0 && z.total_out == raw_size;
    // Before either return, so that zlib's memory is freed for a refused stream too.
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return raw;
}

std::string frame_text(uint32_t frame) { return "frame " + std::to_string(frame); }

// `k` counts from 0 and the text from 1: k = 0 with first frame 0 reads "segment 1 (from frame
// 0)".
std::string segment_text(size_t k, uint32_t first_frame) {
    return "segment " + std::to_string(k + 1) + " (from " + frame_text(first_frame) + ")";
}

ReplayRead refuse(ReplayCheck check, std::string detail) { return {check, std::move(detail)}; }

}  // namespace

// The order and widths here are the ones decode_replay_file reads back, so a change to one needs
// the same change in the other. The CRC comes last and covers the magic word too.
std::vector<uint8_t> encode_replay_header(const Replay& r) {
    std::vector<uint8_t> out;
    Writer w{out};
    for (const uint8_t byte : replay_file_magic) w.u8(byte);
    w.u16(replay_format_version);
    w.u8(r.setup.game);
    w.u8(r.setup.dip_switches);
    w.u8(r.setup.sound);
    w.u16(r.checkpoint_frames);
    w.u8(static_cast<uint8_t>(r.setup.rom_files.size()));
    for (const RomFileStamp& f : r.setup.rom_files) {
        w.u16(f.length);
        w.u32(f.crc);
    }
    if (r.setup.kept_high_score) {
        w.u8(static_cast<uint8_t>(r.setup.kept_high_score->size()));
        w.bytes(*r.setup.kept_high_score);
    } else {
        // A length of 0 stands for no kept score; the decoder then leaves kept_high_score unset.
        w.u8(0);
    }
    w.u64(r.power_on_hash);
    w.crc_of_all_from(0);
    return out;
}

// Journal entries hold the distance in instructions from the entry before, the first from
// start_count, which keeps the numbers short. The events must therefore be in order of count, none
// before start_count, or the unsigned difference wraps.
std::vector<uint8_t> encode_replay_segment(uint32_t first_frame, uint16_t frames, uint64_t start_count,
                                           std::span<const JournalEvent> events, uint64_t hash) {
    std::vector<uint8_t> raw;
    Writer journal{raw};
    uint64_t count = start_count;
    for (const JournalEvent& e : events) {
        // The distance sits above the two kind bits: a tick 1000 instructions on is 4000, written
        // A0 1F, and a port 1 value at that distance is 4001, written A1 1F and then the value.
        journal.varint((e.count - count) << 2 | kind_bits(e.kind));
        if (e.kind != JournalKind::tick) journal.u8(e.value);
        count = e.count;
    }
    const std::vector<uint8_t> packed = pack(raw);

    std::vector<uint8_t> out;
    Writer w{out};
    w.u8(segment_tag);
    w.u32(first_frame);
    w.u16(frames);
    w.u64(start_count);
    // Both sizes are needed: the packed one to find where the segment's hash starts, the raw one
    // so that unpack can demand exactly that many bytes.
    w.u32(static_cast<uint32_t>(raw.size()));
    w.u32(static_cast<uint32_t>(packed.size()));
    w.bytes(packed);
    w.u64(hash);
    w.crc_of_all_from(0);
    return out;
}

// `before` must be the whole file so far, header and all segments, since the last CRC covers it
// together with this record.
std::vector<uint8_t> encode_replay_end(std::span<const uint8_t> before, uint32_t frames, uint64_t final_hash) {
    std::vector<uint8_t> out;
    Writer w{out};
    w.u8(end_tag);
    w.u32(frames);
    w.u64(final_hash);
    uint32_t crc = crc32_of(before);
    // zlib's crc32 carries on from an earlier result, so this equals one CRC over `before` and the
    // record joined, which is how the decoder checks it.
    crc = static_cast<uint32_t>(crc32(crc, out.data(), static_cast<uInt>(out.size())));
    w.u32(crc);
    return out;
}

std::vector<uint8_t> encode_replay_file(const Replay& r) {
    std::vector<uint8_t> file = encode_replay_header(r);
    size_t next = 0;
    uint64_t start_count = 0;
    for (size_t k = 0; k < r.checkpoints.size(); ++k) {
        const uint32_t first_frame = k == 0 ? 0 : checkpoint_frame(r, k - 1);
        const uint32_t last_frame = checkpoint_frame(r, k);
        // The segment's events: through the tick that ends its last frame.
        size_t end = next;
        uint64_t ticks = 0;
        const uint64_t ticks_wanted = uint64_t{last_frame - first_frame} * journal_ticks_per_frame;
        // Stops right behind the tick that fills the segment, so port values journalled after it
        // open the next one. The decoder refuses a port value behind a segment's last tick.
        while (end < r.journal.size() && ticks < ticks_wanted)
            if (r.journal[end++].kind == JournalKind::tick) ++ticks;
        const std::span<const JournalEvent> events(r.journal.data() + next, end - next);
        const std::vector<uint8_t> segment = encode_replay_segment(
            first_frame, static_cast<uint16_t>(last_frame - first_frame), start_count, events, r.checkpoints[k]);
        file.insert(file.end(), segment.begin(), segment.end());
        // The next segment measures its first distance from this one's last event. Without events
        // the count stays, and end - 1 is not taken when end is 0.
        if (end > next) start_count = r.journal[end - 1].count;
        next = end;
    }
    const uint64_t final_hash = r.checkpoints.empty() ? r.power_on_hash : r.checkpoints.back();
    const std::vector<uint8_t> end = encode_replay_end(file, r.frames, final_hash);
    file.insert(file.end(), end.begin(), end.end());
    return file;
}

// Reads in one pass and stops at the first thing wrong; `out` is assigned only after the last
// check, so a refusal leaves it as it was. Apart from the version and the tags, a record is read
// whole, tested for being cut, then for its CRC, and only then are its values judged.
ReplayRead decode_replay_file(std::span<const uint8_t> bytes, Replay& out) {
    // Only the bytes present are compared, so a file that ends inside the magic word, even an
    // empty one, passes here and is refused below as cut short.
    const size_t magic_seen = std::min(bytes.size(), replay_file_magic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + magic_seen, replay_file_magic.begin()))
        return refuse(ReplayCheck::not_a_replay, "no replay's magic word");
    if (bytes.size() > replay_max_file_bytes) return refuse(ReplayCheck::damaged, "larger than any replay");

    Reader r{bytes};
    r.bytes(replay_file_magic.size());
    const uint16_t version = r.u16();
    if (r.cut) return refuse(ReplayCheck::cut_short, "in its header");
    // Judged before the header's CRC, because another version may place that CRC, and every field
    // before it, elsewhere.
    if (version != replay_format_version)
        return refuse(ReplayCheck::other_version, "format version " + std::to_string(version) + ", this program reads " +
                                                      std::to_string(replay_format_version));
    Replay replay;
    replay.setup.game = r.u8();
    replay.setup.dip_switches = r.u8();
    replay.setup.sound = r.u8();
    replay.checkpoint_frames = r.u16();
    const uint8_t rom_files = r.u8();
    // Stops at the first short read; otherwise a cut file would fill the list with stamps of
    // zeros.
    for (uint8_t k = 0; k < rom_files && !r.cut; ++k) {
        RomFileStamp f;
        f.length = r.u16();
        f.crc = r.u32();
        replay.setup.rom_files.push_back(f);
    }
    const uint8_t kept = r.u8();
    if (kept > 0) {
        const auto b = r.bytes(kept);
        replay.setup.kept_high_score.emplace(b.begin(), b.end());
    }
    replay.power_on_hash = r.u64();
    // Noted before the CRC is read, since the CRC covers only what stands in front of it.
    const size_t header_end = r.at;
    const uint32_t header_crc = r.u32();
    if (r.cut) return refuse(ReplayCheck::cut_short, "in its header");
    if (header_crc != crc32_of(bytes.first(header_end))) return refuse(ReplayCheck::damaged, "header's CRC does not match");
    if (replay.setup.game > 4) return refuse(ReplayCheck::damaged, "game " + std::to_string(replay.setup.game));
    if (replay.setup.sound > 1 || replay.checkpoint_frames == 0 || rom_files == 0 || rom_files > replay_max_rom_files ||
        kept > replay_max_high_score_bytes)
        return refuse(ReplayCheck::damaged, "header holds impossible values");

    uint64_t count = 0;  // the last tick's
    // The last values of ports 1 and 2, kept from one segment to the next. Empty until a port's
    // first entry, which is thus accepted whatever its value.
    std::optional<uint8_t> port_value[2];
    uint16_t last_frames = 0;  // the segment before's
    size_t k = 0;
    while (true) {
        const size_t segment_start = r.at;
        const uint8_t tag = r.u8();
        if (r.cut) return refuse(ReplayCheck::cut_short, "before its end");
        if (tag == end_tag) break;
        if (tag != segment_tag) return refuse(ReplayCheck::damaged, "no segment or end where " + segment_text(k, replay.frames) + " should start");
        const uint32_t first_frame = r.u32();
        const uint16_t frames = r.u16();
        const uint64_t start_count = r.u64();
        const uint32_t raw_size = r.u32();
        const uint32_t packed_size = r.u32();
        // The size is not yet covered by a checked CRC, but bytes() gives nothing beyond the
        // input, so one that is too large ends as cut short.
        const auto packed = r.bytes(packed_size);
        const uint64_t hash = r.u64();
        const size_t crc_at = r.at;
        const uint32_t crc = r.u32();
        const std::string where = segment_text(k, first_frame);
        if (r.cut) return refuse(ReplayCheck::cut_short, "in " + where);
        if (crc != crc32_of(bytes.subspan(segment_start, crc_at - segment_start)))
            return refuse(ReplayCheck::damaged, where + ": its CRC does not match");
        // The segments follow one another: each starts where the one before ended,
        // and only the last covers less than the interval.
        if (first_frame != replay.frames || start_count != count)
            return refuse(ReplayCheck::out_of_order, where + " does not start where " +
                                                         (k == 0 ? std::string("the header leaves off") : "the segment before ends"));
        // A short segment is noticed only when another follows: with an interval of 60, a segment
        // of 20 frames is accepted, and the next one is refused here.
        if (k > 0 && last_frames < replay.checkpoint_frames)
            return refuse(ReplayCheck::out_of_order, where + " comes after a last segment");
        // Added in 64 bits, so the sum cannot wrap before it is compared; replay.frames then stays
        // within its 32 bits.
        if (frames == 0 || frames > replay.checkpoint_frames || uint64_t{replay.frames} + frames > UINT32_MAX)
            return refuse(ReplayCheck::damaged, where + " holds " + std::to_string(frames) + " frames");
        // Must come before unpack, which allocates raw_size bytes in full before it looks at the
        // packed data.
        if (raw_size > replay_max_segment_journal)
            return refuse(ReplayCheck::damaged, where + ": a journal larger than any play");
        const auto raw = unpack(packed, raw_size);
        if (!raw) return refuse(ReplayCheck::damaged, where + ": its journal does not unpack");

        Reader j{*raw};
        // Moves with every entry, while `count` moves only with ticks. Port values may share an
        // instruction count; ticks must rise strictly.
        uint64_t at = start_count;
        uint32_t ticks = 0;
        const uint32_t ticks_wanted = uint32_t{frames} * journal_ticks_per_frame;
        bool last_was_tick = false;
        while (j.at < raw->size()) {
            const auto v = j.varint();
            if (!v) return refuse(ReplayCheck::damaged, where + ": a journal entry cut short or too long");
            const uint64_t delta = *v >> 2;
            const uint8_t kind = static_cast<uint8_t>(*v & 3);
            // Tested by subtraction, because at + delta could wrap and look like an earlier
            // instruction.
            if (delta > UINT64_MAX - at) return refuse(ReplayCheck::damaged, where + ": an instruction count past its range");
            at += delta;
            const uint32_t frame_now = replay.frames + ticks / journal_ticks_per_frame;
            if (kind == 0) {
                if (ticks == ticks_wanted)
                    return refuse(ReplayCheck::out_of_order, where + ": a tick after its last frame");
                // The first tick comes after the first instruction at the earliest.
                if (at <= count)
                    return refuse(ReplayCheck::out_of_order, where + ": a tick at instruction " + std::to_string(at) +
                                                                 ", not after the one before (" + std::to_string(count) +
                                                                 "), in " + frame_text(frame_now));
                count = at;
                ++ticks;
                replay.journal.push_back({at, JournalKind::tick, 0});
                last_was_tick = true;
            } else if (kind == 1 || kind == 2) {
                const uint8_t value = j.u8();
                if (j.cut) return refuse(ReplayCheck::damaged, where + ": a port's value cut short");
                if (ticks == ticks_wanted)
                    return refuse(ReplayCheck::out_of_order, where + ": a port's value after its last frame");
                // The journal holds changes only, judged for each port alone: 81, 85, 81 on port 1
                // passes, while 81, 81 is refused even with a port 2 entry between them.
                std::optional<uint8_t>& last = port_value[kind - 1];
                if (last == value)
                    return refuse(ReplayCheck::out_of_order, where + ": port " + std::to_string(kind) +
                                                                 " changed to the value it had, in " + frame_text(frame_now));
                last = value;
                replay.journal.push_back({at, kind == 1 ? JournalKind::port1 : JournalKind::port2, value});
                last_was_tick = false;
            } else {
                return refuse(ReplayCheck::damaged, where + ": an entry of unknown kind");
            }
        }
        // A segment ends on its last tick, so `at` equals `count` here. That is why the next
        // segment's start_count can be held against `count`.
        if (ticks != ticks_wanted || !last_was_tick)
            return refuse(ReplayCheck::damaged, where + ": " + std::to_string(ticks) + " ticks for " + std::to_string(frames) + " frames");
        // Looked at after each segment, so the list can pass the limit by one segment's entries at
        // most, and those are bounded by replay_max_segment_journal.
        if (replay.journal.size() > replay_max_events)
            return refuse(ReplayCheck::damaged, where + ": a journal larger than any play");
        // The segment is accepted from here on: its end becomes the first frame demanded of the
        // next.
        replay.frames += frames;
        replay.checkpoints.push_back(hash);
        last_frames = frames;
        ++k;
    }
    const uint32_t frames = r.u32();
    const uint64_t final_hash = r.u64();
    const size_t crc_at = r.at;
    const uint32_t crc = r.u32();
    if (r.cut) return refuse(ReplayCheck::cut_short, "in its end");
    // The CRC stops at the end record, so bytes added behind it would not show there; this test
    // alone finds them.
    if (r.at != bytes.size()) return refuse(ReplayCheck::too_long, std::to_string(bytes.size() - r.at) + " bytes after its end");
    if (crc != crc32_of(bytes.first(crc_at))) return refuse(ReplayCheck::damaged, "the file's CRC does not match");
    if (frames != replay.frames)
        return refuse(ReplayCheck::damaged, "its end says " + std::to_string(frames) + " frames, its segments hold " + std::to_string(replay.frames));
    // A replay without segments is valid, and its final hash is then the power-on one, as
    // encode_replay_file writes it.
    const uint64_t last_hash = replay.checkpoints.empty() ? replay.power_on_hash : replay.checkpoints.back();
    if (final_hash != last_hash) return refuse(ReplayCheck::damaged, "its final hash is not its last checkpoint's");
    out = std::move(replay);
    return {};
}

// The switch has no default, so compilers can warn when a new check lacks its text. A value
// outside the enumeration reads as damaged.
const char* replay_check_text(ReplayCheck check) {
    switch (check) {
        case ReplayCheck::good: return "";
        case ReplayCheck::not_a_replay: return "not a replay";
        case ReplayCheck::other_version: return "another format version";
        case ReplayCheck::cut_short: return "cut short";
        case ReplayCheck::too_long: return "too long";
        case ReplayCheck::damaged: return "damaged";
        case ReplayCheck::out_of_order: return "journal out of order";
    }
    return "damaged";
}
