#include "shell/samples/wav/riff_wave.h"

#include <cstring>
#include <optional>
#include <string>

#include "shell/files/read_caps.h"
#include "shell/samples/le_field.h"
#include "shell/samples/sample_bank.h"

namespace {

constexpr int deepest_list = 8;
constexpr size_t chunk_header_bytes = 8;

uint16_t le16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(le_field(b, at, 2)); }
uint32_t le32(std::span<const uint8_t> b, size_t at) { return static_cast<uint32_t>(le_field(b, at, 4)); }

bool is_id(std::span<const uint8_t> b, size_t at, const char* id) {
    return std::memcmp(b.data() + at, id, 4) == 0;
}

// A chunk's id as a player reads it: "its LIST chunk", or "a chunk" when the id
// is no text.
std::string chunk_named(std::span<const uint8_t> b, size_t at) {
    std::string id;
    for (size_t k = 0; k < 4; ++k) {
        if (b[at + k] < 0x20 || b[at + k] > 0x7E)
            return "a chunk";
        id += static_cast<char>(b[at + k]);
    }
    while (!id.empty() && id.back() == ' ')
        id.pop_back();
    return "its " + (id.empty() ? std::string("unnamed") : id) + " chunk";
}

// What the walk has found at the top level, in the RIFF chunk itself.
struct Found {
    std::span<const uint8_t> fmt;
    std::span<const uint8_t> data;
    bool have_fmt = false;
    bool have_data = false;
};

std::optional<Refusal> walk_chunks(std::span<const uint8_t> file, uint64_t begin, uint64_t end,
                                   const char* parent, int depth, Found& found);

// The chunk whose header is at `at` and whose bytes run from `body` to
// `body_end`, inside the RIFF chunk (depth 0) or a LIST chunk.
std::optional<Refusal> look_at_chunk(std::span<const uint8_t> file, uint64_t at, uint64_t body, uint64_t body_end,
                                     int depth, Found& found) {
    const auto bytes = [&] {
        return file.subspan(static_cast<size_t>(body),
                            static_cast<size_t>(std::min<uint64_t>(body_end, file.size()) - body));
    };
    if (is_id(file, at, "LIST")) {
        if (body_end - body < 4)
            return Refusal{"its LIST chunk is too short to hold its type"};
        if (depth == deepest_list)
            return Refusal{"its LIST chunks nest more than " + std::to_string(deepest_list) + " deep"};
        return walk_chunks(file, body + 4, body_end, "LIST", depth + 1, found);
    }
    if (depth > 0)
        return std::nullopt;
    if (is_id(file, at, "fmt ")) {
        if (found.have_fmt)
            return Refusal{"it has two fmt chunks"};
        if (found.have_data)
            return Refusal{"its fmt chunk comes after its data chunk"};
        found.have_fmt = true;
        found.fmt = bytes();
    } else if (is_id(file, at, "data")) {
        if (found.have_data)
            return Refusal{"it has two data chunks"};
        if (!found.have_fmt)
            return Refusal{"its data chunk comes before its fmt chunk"};
        found.have_data = true;
        found.data = bytes();
    }
    return std::nullopt;
}

// The chunks from `begin` up to `end`, the end of the parent chunk as it states
// it: one byte past the file's end when the pad byte of its last chunk is
// missing there.
std::optional<Refusal> walk_chunks(std::span<const uint8_t> file, uint64_t begin, uint64_t end,
                                   const char* parent, int depth, Found& found) {
    const uint64_t size = file.size();
    uint64_t at = begin;
    while (at < end) {
        if (at + chunk_header_bytes > size)
            return Refusal{std::string("it is cut short: it ends before its ") + parent + " chunk does"};
        if (at + chunk_header_bytes > end)
            return Refusal{std::string("bytes that make no chunk are left at the end of its ") + parent + " chunk"};
        const uint32_t stated = le32(file, static_cast<size_t>(at + 4));
        const uint64_t body = at + chunk_header_bytes;
        const uint64_t body_end = body + stated;
        const bool list = is_id(file, static_cast<size_t>(at), "LIST");
        // Only a LIST chunk may end a byte past the file, its last chunk's
        // missing pad byte, which the walk inside it then finds.
        if (body_end > size + (list ? 1 : 0))
            return Refusal{"it is cut short: " + chunk_named(file, static_cast<size_t>(at)) + " states " +
                           std::to_string(stated) + " bytes, the file holds " + std::to_string(size - body)};
        if (body_end > end)
            return Refusal{chunk_named(file, static_cast<size_t>(at)) + " runs past the end of its " + parent +
                           " chunk"};
        if (auto refused = look_at_chunk(file, at, body, body_end, depth, found))
            return refused;
        // A pad byte past the parent's end is the parent's own, or missing at
        // the very end of the file: either way the parent ends here.
        at = body_end + (stated & 1);
    }
    return std::nullopt;
}

// The 14 bytes that follow the format tag in the sub-format GUID of an
// extensible fmt chunk, for every tag.
constexpr uint8_t guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::optional<Refusal> read_fmt(std::span<const uint8_t> fmt, WaveLayout& layout) {
    if (fmt.size() < 16)
        return Refusal{"its fmt chunk is too short"};
    uint16_t tag = le16(fmt, 0);
    if (tag == 0xFFFE) {
        if (fmt.size() < 40 || le16(fmt, 16) < 22)
            return Refusal{"its extensible fmt chunk is too short"};
        if (std::memcmp(fmt.data() + 26, guid_tail, sizeof guid_tail) != 0)
            return Refusal{"its extensible fmt chunk names no format of WAV files"};
        tag = le16(fmt, 24);
    }
    const int channels = le16(fmt, 2);
    const uint32_t rate = le32(fmt, 4);
    const int align = le16(fmt, 12);
    const int bits = le16(fmt, 14);
    bool bits_known = false;
    switch (tag) {
    case 1: bits_known = bits == 8 || bits == 16 || bits == 24 || bits == 32; break;
    case 3: bits_known = bits == 32 || bits == 64; break;
    case 6:
    case 7: bits_known = bits == 8; break;
    default: return Refusal{"it is coded as format " + std::to_string(tag) + ", not PCM, float, A-law or µ-law"};
    }
    if (!bits_known)
        return Refusal{"its fmt chunk states " + std::to_string(bits) + " bits a value, which format " +
                       std::to_string(tag) + " does not have"};
    if (channels == 0)
        return Refusal{"its fmt chunk states no channels"};
    if (rate == 0 || rate > static_cast<uint32_t>(sample_max_freq))
        return Refusal{"its rate of " + std::to_string(rate) + " frames a second is outside 1.." +
                       std::to_string(sample_max_freq)};
    if (align != channels * (bits / 8))
        return Refusal{"its fmt chunk states frames of " + std::to_string(align) + " bytes, not " +
                       std::to_string(channels * (bits / 8))};
    layout.coding = static_cast<WaveCoding>(tag);
    layout.channels = channels;
    layout.rate = static_cast<int>(rate);
    layout.bits = bits;
    return std::nullopt;
}

}  // namespace

Checked<WaveLayout> walk_riff_wave(std::span<const uint8_t> file) {
    if (file.size() < 12 || !is_id(file, 0, "RIFF") || !is_id(file, 8, "WAVE"))
        return Refusal{"it is not a WAV file (RIFF WAVE)"};
    const uint64_t riff_end = chunk_header_bytes + uint64_t{le32(file, 4)};
    if (riff_end < 12)
        return Refusal{"its RIFF chunk is too short to be a WAV file"};
    if (riff_end > file.size() + 1)
        return Refusal{"it is cut short: its RIFF chunk states " + std::to_string(riff_end - 8) +
                       " bytes, the file holds " + std::to_string(file.size() - 8)};
    Found found;
    if (auto refused = walk_chunks(file, 12, riff_end, "RIFF", 0, found))
        return *std::move(refused);
    if (!found.have_fmt)
        return Refusal{"it has no fmt chunk"};
    if (!found.have_data)
        return Refusal{"it has no data chunk"};
    WaveLayout layout;
    if (auto refused = read_fmt(found.fmt, layout))
        return *std::move(refused);
    layout.frames = found.data.size() / layout.frame_bytes();
    if (layout.frames == 0)
        return Refusal{"it holds no frames"};
    const uint64_t decoded = uint64_t{layout.frames} * static_cast<uint64_t>(layout.channels) *
                             layout.decoded_value_bytes();
    if (decoded > sample_file_max_bytes)
        return Refusal{"decoded with its channels it would take " + std::to_string(decoded) +
                       " bytes, more than the " + std::to_string(sample_file_max_bytes >> 20) + " MiB a sample may"};
    layout.data = found.data.first(layout.frames * layout.frame_bytes());
    return layout;
}
