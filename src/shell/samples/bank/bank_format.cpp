#include "shell/samples/bank/bank_format.h"

#include <algorithm>
#include <new>
#include <string>

#include "shell/samples/bank/lzss_decoder.h"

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

// What reading may still hold: the file, the whole-file expansion and every
// buffer expanded on the way count against it, and nothing is given back. The
// nine samples kept count against the set's cap as well. `why` says what went
// wrong, where the reader knows better than that the contents do not hold
// together.
struct Budget {
    size_t left;
    size_t samples_left = sample_set_max_bytes;
    std::string why;

    bool take(size_t n) {
        if (n > left)
            return refuse("reading it would hold more than " + std::to_string(sample_bank_max_bytes >> 20) + " MiB");
        left -= n;
        return true;
    }
    bool refuse(std::string reason) {
        if (why.empty())
            why = std::move(reason);
        return false;
    }
};

// A kept sample of `size` bytes, header and frames, within the caps of one
// sample and of the nine.
bool sample_within_caps(size_t size, int32_t number, Budget& budget) {
    const size_t frames = size - std::min(size, sample_header_bytes);
    if (frames > sample_file_max_bytes)
        return budget.refuse("its sample " + std::to_string(number) + " takes more than the " +
                             std::to_string(sample_file_max_bytes >> 20) + " MiB a sample may");
    if (frames > budget.samples_left)
        return budget.refuse("its nine samples take more than the " + std::to_string(sample_set_max_bytes >> 20) +
                             " MiB they may");
    budget.samples_left -= frames;
    return true;
}

// Whether a sample of `size` bytes whose contents begin with `header` takes its
// header and exactly the frames that header states, of 8 or 16 bits.
bool sample_fits(std::span<const uint8_t> header, size_t size) {
    if (header.size() < sample_header_bytes)
        return false;
    const auto bits = static_cast<int16_t>(header[0] << 8 | header[1]);
    const uint32_t frames =
        uint32_t{header[4]} << 24 | uint32_t{header[5]} << 16 | uint32_t{header[6]} << 8 | header[7];
    const uint64_t channels = bits < 0 ? 2 : 1;
    const int depth = bits < 0 ? -bits : bits;
    // The loader takes the length as a signed count.
    if ((depth != 8 && depth != 16) || frames > INT32_MAX)
        return false;
    return uint64_t{frames} * channels * static_cast<uint64_t>(depth / 8) == size - sample_header_bytes;
}

bool objects_sound(Cursor& in, int depth, Budget& budget, BankSamples* samples);

// A nested datafile: a count and objects that fill it exactly.
bool nested_sound(std::span<const uint8_t> data, int depth, Budget& budget) {
    Cursor inner{data};
    return objects_sound(inner, depth + 1, budget, nullptr);
}

// An object whose contents are stored as they are.
bool stored_object_sound(uint32_t type, std::span<const uint8_t> data, int depth, Budget& budget,
                         SampleObject* keep) {
    if (type == nested_type)
        return nested_sound(data, depth, budget);
    if (type != sample_type)
        return true;
    if (!sample_fits(data, data.size()))
        return false;
    if (keep)
        keep->assign(data.begin(), data.end());
    return true;
}

// An object stored compressed, `packed` expanding to exactly `size` bytes. Only
// nested datafiles and the kept samples are expanded into memory; a later sample
// needs its header alone, any other object nothing but its size.
bool packed_object_sound(uint32_t type, std::span<const uint8_t> packed, size_t size, int depth,
                         Budget& budget, SampleObject* keep) {
    if (type == nested_type || keep) {
        if (!budget.take(size))
            return false;
        std::vector<uint8_t> data(size);
        if (lzss_expand(packed, data, size) != size)
            return false;
        if (type == nested_type)
            return nested_sound(data, depth, budget);
        if (!sample_fits(data, size))
            return false;
        *keep = std::move(data);
        return true;
    }
    std::array<uint8_t, sample_header_bytes> header{};
    const std::span<uint8_t> wanted = type == sample_type ? std::span<uint8_t>(header) : std::span<uint8_t>();
    if (lzss_expand(packed, wanted, size) != size)
        return false;
    return type != sample_type || sample_fits(header, size);
}

// A count of objects, each led by its properties, and nothing after the last.
// `samples`, at the root only, receives the first nine objects, which must be
// samples.
bool objects_sound(Cursor& in, int depth, Budget& budget, BankSamples* samples) {
    if (depth > deepest_nesting)
        return budget.refuse("its datafiles nest more than " + std::to_string(deepest_nesting) + " deep");
    const auto count = in.s32();
    // Every object takes at least its type and two sizes, twelve bytes.
    if (!count || *count < 0 || static_cast<size_t>(*count) > in.left() / 12)
        return false;
    if (samples && *count < sample_bank_samples)
        return budget.refuse("it holds fewer than nine objects");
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
        const size_t contents_bytes = *expanded >= 0 ? static_cast<size_t>(*expanded)
                                           : static_cast<size_t>(-static_cast<int64_t>(*expanded));
        SampleObject* keep = samples && c < sample_bank_samples ? &(*samples)[static_cast<size_t>(c)] : nullptr;
        if (keep && *type != sample_type)
            return budget.refuse("its object " + std::to_string(c) + " is not a sample");
        if (keep && !sample_within_caps(contents_bytes, c, budget))
            return false;
        const auto raw = in.take(static_cast<size_t>(*stored));
        if (!raw)
            return false;
        const bool sound =
            *expanded >= 0
                ? *expanded == *stored && stored_object_sound(*type, *raw, depth, budget, keep)
                : packed_object_sound(*type, *raw, contents_bytes, depth, budget, keep);
        if (!sound)
            return false;
    }
    return in.left() == 0;
}

Checked<BankSamples> read_samples(std::span<const uint8_t> file, size_t cap) {
    Budget budget{cap, sample_set_max_bytes, {}};
    if (!budget.take(file.size()))
        return Refusal{budget.why};
    Cursor head{file};
    const auto magic = head.u32();
    std::vector<uint8_t> unpacked;
    std::span<const uint8_t> contents;
    if (magic == plain_magic) {
        contents = file.subspan(4);
    } else if (magic == packed_magic) {
        // The stream is run twice: once for its size, then into a buffer of exactly that.
        const auto packed = file.subspan(4);
        const auto size = lzss_expand(packed, {}, budget.left);
        if (!size)
            return Refusal{"its compressed contents are damaged, or would hold more than " +
                           std::to_string(sample_bank_max_bytes >> 20) + " MiB"};
        if (!budget.take(*size))
            return Refusal{budget.why};
        unpacked.resize(*size);
        if (lzss_expand(packed, unpacked, *size) != *size)
            return Refusal{"its compressed contents are damaged"};
        contents = unpacked;
    } else {
        return Refusal{"it is not a datafile"};
    }
    Cursor in{contents};
    BankSamples samples;
    if (in.u32() != datafile_magic)
        return Refusal{"it is not a datafile"};
    if (!objects_sound(in, 0, budget, &samples))
        return Refusal{budget.why.empty() ? "its contents are damaged" : budget.why};
    return samples;
}

}  // namespace

Checked<BankSamples> read_bank_samples(std::span<const uint8_t> file, size_t cap) {
    try {
        return read_samples(file, cap);
    } catch (const std::bad_alloc&) {
        return Refusal{"memory ran out while it was read"};
    }
}
