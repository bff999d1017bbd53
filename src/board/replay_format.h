// A replay as bytes: the .vxr file that --record writes and --playback, --verify
// and the video read (its layout below). Encoding never fails; decoding checks
// every field and refuses a file whole, saying where and why. Pure functions of
// their arguments, on whichever thread calls them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/replay_journal.h"

// The file, every field little-endian:
//   header   magic "VXRP", u16 version, u8 game, u8 DIP byte, u8 sound switch (0 or
//            1), u16 frames between checkpoints (1 or more), u8 ROM files (1-16)
//            and for each u16 length and u32 CRC-32, u8 kept high score's length
//            (0: none; at most 16) and its bytes, u64 the board's hash at power-on,
//            u32 CRC-32 of the header before it
//   segment  one for each checkpoint, covering the frames up to it: u8 'S', u32
//            first frame (the segment before's first plus its frames; 0 first),
//            u16 frames (the interval; fewer only in the last), u64 the count it
//            starts from (the segment before's last tick; 0 first), u32 journal
//            bytes unpacked (at most replay_max_segment_journal), u32 packed, the
//            packed journal (a zlib stream), u64 the board's hash at the end of its
//            last frame, u32 CRC-32 of the segment before it
//   end      u8 'E', u32 frames in all, u64 the last frame's hash (the last
//            checkpoint's; the power-on hash for no frame), u32 CRC-32 of the whole
//            file before it; nothing after it
// A segment's journal, unpacked, is its events in the order they came, each the
// shortest LEB128 form of v: v & 3 its kind (0 a tick, 1 a new value of input port
// 1, 2 of port 2), v >> 2 the instructions since the event before (or the
// segment's start count); a port's event is followed by the byte it reads from
// then on. Each tick's count is above the one before; a port's value differs from
// the one it had; two ticks end each frame, the segment's last frame's second last.
inline constexpr std::array<uint8_t, 4> replay_file_magic{'V', 'X', 'R', 'P'};
inline constexpr uint16_t replay_format_version = 1;
inline constexpr size_t replay_max_rom_files = 16;
inline constexpr size_t replay_max_high_score_bytes = 16;
// What one segment's journal may unpack to, and a whole file's size: far above
// any play (a minute of the demo with many keys takes about 10 KB unpacked).
inline constexpr uint32_t replay_max_segment_journal = uint32_t{4} << 20;
inline constexpr size_t replay_max_file_bytes = size_t{64} << 20;
// The events of a whole journal: 16 bytes each in memory, 128 MiB at most; a
// tick and a port's change at every tick for 9 hours.
inline constexpr size_t replay_max_events = size_t{8} << 20;

// The file's parts, so that a recording can keep the segments written so far and
// add the newest: the header, a segment of frames [first_frame, first_frame +
// frames) whose events are `events` (starting from `start_count`), the end over
// the bytes before it.
std::vector<uint8_t> encode_replay_header(const Replay& replay);
std::vector<uint8_t> encode_replay_segment(uint32_t first_frame, uint16_t frames, uint64_t start_count,
                                           std::span<const JournalEvent> events, uint64_t hash);
std::vector<uint8_t> encode_replay_end(std::span<const uint8_t> before, uint32_t frames, uint64_t final_hash);

// The whole file at once; the replay must hold together (as ReplayRecorder makes it).
std::vector<uint8_t> encode_replay_file(const Replay& replay);

enum class ReplayCheck {
    good,
    not_a_replay,    // no magic word
    other_version,   // another format version
    cut_short,       // ends inside a field, a segment or before the end
    too_long,        // bytes after the end
    damaged,         // a CRC that does not match, a field out of its range, a journal that does not unpack
    out_of_order,    // a segment, tick or port value where it cannot be
};

struct ReplayRead {
    ReplayCheck check = ReplayCheck::good;
    std::string detail;  // where and what, for the refusal's line: "segment 3 (frame 900): ..."
};

// `out` is filled only when the check is good.
ReplayRead decode_replay_file(std::span<const uint8_t> bytes, Replay& out);

// "cut short", "damaged", "out of order", ...: the reason's first words.
const char* replay_check_text(ReplayCheck check);
