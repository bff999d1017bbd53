// Writing and reading the state's bytes, field by field.
#include "board/snapshot_format.h"

#include <algorithm>
#include <cstring>

#include "board/crc32.h"

namespace {

// Little-endian fields written one after another.
struct Writer {
    // Nothing here checks bounds: each write moves this cursor on, so the buffer must already have
    // room for every field.
    uint8_t* at;
    void u8(uint8_t v) { *at++ = v; }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    // Low half first, so 0x12345678 goes out as 78 56 34 12.
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void bytes(std::span<const uint8_t> b) { at = std::copy(b.begin(), b.end(), at); }

    // A field of the payload, as PayloadLayout says.
    template <typename T>
    void field(const T&) = delete;
    void field(const CpuRegisters& r) {
        for (auto pair : payload_register_pairs) u16((r.*pair).word());
        u8(r.IFF);
        u8(r.I);
    }
    void field(const int32_t& v) { u32(static_cast<uint32_t>(v)); }
    void field(const uint8_t& v) { u8(v); }
    void field(const WorkRamBytes& b) { bytes(b); }
};

// And read back; the caller has made sure the bytes are there.
struct Reader {
    const uint8_t* at;
    uint8_t u8() { return *at++; }
    uint16_t u16() {
        // Read in a statement of its own because the operands of | have no fixed order of
        // evaluation; in one expression the two bytes could come out swapped.
        const uint8_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    uint32_t u32() {
        const uint16_t lo = u16();
        return lo | static_cast<uint32_t>(u16()) << 16;
    }
    void bytes(std::span<uint8_t> b) {
        std::copy(at, at + b.size(), b.begin());
        at += b.size();
    }

    // A field type without an exact overload below lands here and fails to compile.
    template <typename T>
    void field(T&) = delete;
    void field(CpuRegisters& r) {
        for (auto pair : payload_register_pairs) (r.*pair).set(u16());
        r.IFF = u8();
        r.I = u8();
    }
    void field(int32_t& v) { v = static_cast<int32_t>(u32()); }
    void field(uint8_t& v) { v = u8(); }
    void field(WorkRamBytes& b) { bytes(b); }
};

// Together 0x38; decode_payload refuses a payload with any of these bits set in IFF.
constexpr uint8_t unused_iff_bits = 0x08 | 0x10 | 0x20;

}  // namespace

void encode_payload(const BoardSnapshot& s, SnapshotPayload& out) {
    Writer w{out.data()};
// Expands to one call per entry of BOARD_STATE_FIELDS, in list order. The same list adds up
// snapshot_payload_size and drives the reading, so size and order stay in step.
#define WRITE_FIELD(type, member, variable) w.field(s.member);
    BOARD_STATE_FIELDS(WRITE_FIELD)
#undef WRITE_FIELD
}

bool decode_payload(const SnapshotPayload& payload, BoardSnapshot& out) {
    // Working on a copy keeps game and rom_crc, which the payload lacks, and leaves the caller's
    // snapshot untouched on a refusal.
    BoardSnapshot s = out;
    Reader r{payload.data()};
#define READ_FIELD(type, member, variable) r.field(s.member);
    BOARD_STATE_FIELDS(READ_FIELD)
#undef READ_FIELD

    // HALT sets HALTED only with interrupts enabled, and only an interrupt entry
    // (which clears both) ends it.
    const bool halted_with_di = (s.regs.IFF & HALTED) && !(s.regs.IFF & IFF1);
    if ((s.regs.IFF & unused_iff_bits) || halted_with_di || s.instr_countdown < 0) return false;
    out = s;
    return true;
}

std::vector<uint8_t> encode_state_file(const BoardSnapshot& s) {
    std::vector<uint8_t> file(state_file_size);
    Writer w{file.data()};
    w.bytes(state_file_magic);
    w.u16(state_format_version);
    w.u16(s.game);
    w.u32(s.rom_crc);
    w.u32(snapshot_payload_size);
    SnapshotPayload payload;
    encode_payload(s, payload);
    w.bytes(payload);
    // Comes last because it covers the header and payload already written, leaving out only its
    // own four bytes.
    w.u32(crc32_of(std::span(file).first(state_file_size - 4)));
    return file;
}

StateFileCheck decode_state_file(std::span<const uint8_t> bytes, BoardSnapshot& out) {
    // What is there of the magic word must match before anything else is judged.
    const size_t magic_seen = std::min(bytes.size(), state_file_magic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + magic_seen, state_file_magic.begin())) return StateFileCheck::not_a_state;
    if (bytes.size() < state_header_size) return StateFileCheck::cut_short;

    Reader r{bytes.data() + state_file_magic.size()};
    const uint16_t version = r.u16();
    // Judged before the length and CRC, since another version may place those differently.
    if (version != state_format_version) return StateFileCheck::other_version;
    BoardSnapshot s = out;
    s.game = r.u16();
    s.rom_crc = r.u32();
    // Tested before the file's size, so a wrong length field is reported as damage and not as a
    // short or long file.
    if (r.u32() != snapshot_payload_size) return StateFileCheck::damaged;
    // From here the size must be exact, as the reader takes the payload and CRC unchecked.
    if (bytes.size() < state_file_size) return StateFileCheck::cut_short;
    if (bytes.size() > state_file_size) return StateFileCheck::too_long;

    SnapshotPayload payload;
    r.bytes(payload);
    const uint32_t stored_crc = r.u32();
    if (stored_crc != crc32_of(bytes.first(state_file_size - 4))) return StateFileCheck::damaged;
    // A matching CRC does not rule out impossible register values. The header's game and rom_crc,
    // already in s, survive this call.
    if (!decode_payload(payload, s)) return StateFileCheck::damaged;
    out = s;
    return StateFileCheck::good;
}
