#include "shell/bank_format.h"

#include <new>

#include "shell/lzss_decoder.h"

namespace {

constexpr uint32_t id(char a, char b, char c, char d) {
    return uint32_t{static_cast<uint8_t>(a)} << 24 | uint32_t{static_cast<uint8_t>(b)} << 16 |
           uint32_t{static_cast<uint8_t>(c)} << 8 | uint32_t{static_cast<uint8_t>(d)};
}
constexpr uint32_t packed_magic = id('s', 'l', 'h', '!');
constexpr uint32_t plain_magic = id('s', 'l', 'h', '.');
constexpr uint32_t datafile_magic = id('A', 'L', 'L', '.');
constexpr uint32_t property_type = id('p', 'r', 'o', 'p');
constexpr uint32_t nested_type = id('F', 'I', 'L', 'E');
constexpr uint32_t sample_type = id('S', 'A', 'M', 'P');
constexpr int deepest_nesting = 16;
constexpr size_t sample_header_bytes = 8;

// A bounds-checked big-endian reader over a byte span.
struct Cursor {
    std::span<const uint8_t> bytes;
    size_t pos = 0;

    size_t left() const { return bytes.size() - pos; }

    std::optional<uint32_t> u32() {
        if (left() < 4)
            return std::nullopt;
        const uint8_t* p = bytes.data() + pos;
        pos += 4;
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
    std::optional<int32_t> s32() {
        const auto v = u32();
        if (!v)
            return std::nullopt;
        return static_cast<int32_t>(*v);
    }
    std::optional<std::span<const uint8_t>> take(size_t n) {
        if (left() < n)
            return std::nullopt;
        const auto piece = bytes.subspan(pos, n);
        pos += n;
        return piece;
    }
};

// What reading may still take in memory: the contents count against it, and so
// does every object expanded on the way, at any depth.
struct Budget {
    size_t left;
};

// The part of a sample's contents that the loader reads, header and frames; nothing
// when the header is not of 8 or 16 bits or states more frames than there are.
std::optional<std::span<const uint8_t>> sample_part(std::span<const uint8_t> data) {
    if (data.size() < sample_header_bytes)
        return std::nullopt;
    const auto bits = static_cast<int16_t>(data[0] << 8 | data[1]);
    const uint32_t frames = uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7];
    const uint64_t channels = bits < 0 ? 2 : 1;
    const int depth = bits < 0 ? -bits : bits;
    // The loader takes the length as a signed count.
    if ((depth != 8 && depth != 16) || frames > INT32_MAX)
        return std::nullopt;
    const uint64_t frame_bytes = uint64_t{frames} * channels * static_cast<uint64_t>(depth / 8);
    if (frame_bytes > data.size() - sample_header_bytes)
        return std::nullopt;
    return data.first(sample_header_bytes + static_cast<size_t>(frame_bytes));
}

bool objects_sound(Cursor& in, int depth, Budget& budget, BankSamples* samples);

// An object's contents, by type: nested datafiles and samples are read through,
// other types are bytes; the samples that lead the root are kept.
bool contents_sound(uint32_t type, std::span<const uint8_t> data, int depth, Budget& budget, SampleObject* keep) {
    if (type == nested_type) {
        Cursor inner{data};
        return objects_sound(inner, depth + 1, budget, nullptr);
    }
    if (type == sample_type) {
        const auto part = sample_part(data);
        if (part && keep)
            keep->assign(part->begin(), part->end());
        return part.has_value();
    }
    return true;
}

// A count of objects, each led by its properties. `samples`, at the root only,
// receives the first nine objects, which must be samples.
bool objects_sound(Cursor& in, int depth, Budget& budget, BankSamples* samples) {
    if (depth > deepest_nesting)
        return false;
    const auto count = in.s32();
    // Every object takes at least its type and two sizes, twelve bytes.
    if (!count || *count < 0 || static_cast<size_t>(*count) > in.left() / 12)
        return false;
    if (samples && *count < sample_bank_samples)
        return false;
    for (int32_t c = 0; c < *count; ++c) {
        std::optional<uint32_t> type = in.u32();
        while (type && *type == property_type) {
            const auto property_id = in.u32();
            const auto size = in.s32();
            if (!property_id || !size || *size < 0 || !in.take(static_cast<size_t>(*size)))
                return false;
            type = in.u32();
        }
        const auto stored = in.s32();    // bytes in the file
        const auto expanded = in.s32();  // bytes of the contents; negative: compressed
        if (!type || !stored || !expanded || *stored < 0 || *expanded == INT32_MIN)
            return false;
        SampleObject* keep = samples && c < sample_bank_samples ? &(*samples)[static_cast<size_t>(c)] : nullptr;
        if (keep && *type != sample_type)
            return false;
        const auto raw = in.take(static_cast<size_t>(*stored));
        if (!raw)
            return false;
        if (*expanded >= 0) {
            if (*expanded != *stored || !contents_sound(*type, *raw, depth, budget, keep))
                return false;
            continue;
        }
        const auto size = static_cast<size_t>(-static_cast<int64_t>(*expanded));
        if (size > budget.left)
            return false;
        budget.left -= size;
        // The whole of the stored bytes, and nothing past them, must expand to the size.
        const auto data = lzss_expand(*raw, size);
        if (!data || data->size() != size || !contents_sound(*type, *data, depth, budget, keep))
            return false;
    }
    return true;
}

std::optional<BankSamples> read_samples(std::span<const uint8_t> file, size_t cap) {
    Cursor head{file};
    const auto magic = head.u32();
    std::optional<std::vector<uint8_t>> unpacked;
    std::span<const uint8_t> contents;
    if (magic == plain_magic) {
        contents = file.subspan(4);
    } else if (magic == packed_magic) {
        unpacked = lzss_expand(file.subspan(4), cap);
        if (!unpacked)
            return std::nullopt;
        contents = *unpacked;
    } else {
        return std::nullopt;
    }
    if (contents.size() > cap)
        return std::nullopt;
    Budget budget{cap - contents.size()};
    Cursor in{contents};
    BankSamples samples;
    if (in.u32() != datafile_magic || !objects_sound(in, 0, budget, &samples))
        return std::nullopt;
    return samples;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

std::optional<BankSamples> read_bank_samples(std::span<const uint8_t> file, size_t cap) {
    try {
        return read_samples(file, cap);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::vector<uint8_t> write_sample_bank(const BankSamples& samples) {
    std::vector<uint8_t> out;
    put32(out, plain_magic);
    put32(out, datafile_magic);
    put32(out, sample_bank_samples);
    for (const SampleObject& sample : samples) {
        put32(out, sample_type);
        put32(out, static_cast<uint32_t>(sample.size()));  // in the file
        put32(out, static_cast<uint32_t>(sample.size()));  // contents, not compressed
        out.insert(out.end(), sample.begin(), sample.end());
    }
    return out;
}
