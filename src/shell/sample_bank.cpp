#include "shell/sample_bank.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>  // _datafile_type: the loader's table of readers

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {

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
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    std::optional<int32_t> s32() {
        auto v = u32();
        if (!v)
            return std::nullopt;
        return static_cast<int32_t>(*v);
    }
    std::optional<std::span<const uint8_t>> take(size_t n) {
        if (left() < n)
            return std::nullopt;
        auto piece = bytes.subspan(pos, n);
        pos += n;
        return piece;
    }
};

// A read-only PACKFILE over a byte span, so that the library's LZSS decoder can
// expand an object that is stored compressed on its own.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

int memory_fclose(void*) { return 0; }
int memory_getc(void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    return m->pos < m->bytes.size() ? m->bytes[m->pos++] : EOF;
}
int memory_ungetc(int c, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    if (m->pos == 0)
        return EOF;
    --m->pos;
    return c;
}
long memory_fread(void* p, long n, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const size_t count = std::min(static_cast<size_t>(n < 0 ? 0 : n), m->bytes.size() - m->pos);
    if (count > 0)
        std::memcpy(p, m->bytes.data() + m->pos, count);
    m->pos += count;
    return static_cast<long>(count);
}
int memory_putc(int, void*) { return EOF; }
long memory_fwrite(const void*, long, void*) { return 0; }
int memory_fseek(void* user, int offset) {
    auto* m = static_cast<MemoryFile*>(user);
    if (offset < 0 || static_cast<size_t>(offset) > m->bytes.size() - m->pos)
        return -1;
    m->pos += static_cast<size_t>(offset);
    return 0;
}
int memory_feof(void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    return m->pos >= m->bytes.size();
}
int memory_ferror(void*) { return 0; }

PACKFILE_VTABLE memory_vtable = {memory_fclose, memory_getc,   memory_ungetc,
                                 memory_fread,  memory_putc,   memory_fwrite,
                                 memory_fseek,  memory_feof,   memory_ferror};

struct PackfileCloser {
    void operator()(PACKFILE* f) const { pack_fclose(f); }
};
using Packfile = std::unique_ptr<PACKFILE, PackfileCloser>;

struct LzssStateFreer {
    void operator()(LZSS_UNPACK_DATA* s) const { free_lzss_unpack_data(s); }
};

// What a walk over the contents may still take in memory: the contents count
// against it, and so does every object expanded on the way, at any depth.
struct Budget {
    size_t left;
};

// Expands an LZSS-compressed object to exactly `size` bytes; nothing when the
// size is more than the budget has left (the figure comes from the file) or the
// compressed data ends early.
std::optional<std::vector<uint8_t>> expand(std::span<const uint8_t> packed, int32_t size, Budget& budget) {
    if (size < 0 || static_cast<size_t>(size) > budget.left)
        return std::nullopt;
    budget.left -= static_cast<size_t>(size);
    std::vector<uint8_t> out(static_cast<size_t>(size));  // before anything that needs closing
    MemoryFile source{packed};
    const Packfile file(pack_fopen_vtable(&memory_vtable, &source));
    const std::unique_ptr<LZSS_UNPACK_DATA, LzssStateFreer> state(create_lzss_unpack_data());
    if (!file || !state)
        return std::nullopt;
    const int got = size > 0 ? lzss_read(file.get(), state.get(), size, out.data()) : 0;
    if (got != size)
        return std::nullopt;
    return out;
}

// Types whose objects the loader turns into the library's own structures (fonts,
// bitmaps, sprites, MIDI tunes...), trusting the sizes and counts inside them, or
// that the library's routines read further once loaded (palettes, patches, FLIC
// animations). The check reads none of them, so a bank must not hold them.
// Objects of any other type are loaded as plain bytes of the stated size.
// Samples and nested datafiles are decoded too, but the check reads them in full.
constexpr int32_t library_types[] = {DAT_FONT,       DAT_MIDI,     DAT_PATCH,     DAT_FLI,    DAT_BITMAP,
                                     DAT_RLE_SPRITE, DAT_C_SPRITE, DAT_XC_SPRITE, DAT_PALETTE};

bool decoded_by_library(int32_t type) {
    if (std::ranges::find(library_types, type) != std::end(library_types))
        return true;
    // Any reader registered with register_datafile_object, by the library or an
    // add-on, is in the loader's table too.
    for (const DATAFILE_TYPE& reader : std::span(_datafile_type, MAX_DATAFILE_TYPES))
        if (reader.type == type && reader.load != nullptr && type != DAT_FILE && type != DAT_SAMPLE)
            return true;
    return false;
}

bool objects_sound(Cursor& in, int depth, Budget& budget, std::vector<int32_t>* root_types);

// A sample object: bits (negative for stereo), frequency, length in frames, data.
bool sample_sound(std::span<const uint8_t> data) {
    if (data.size() < 8)
        return false;
    const auto bits = static_cast<int16_t>((data[0] << 8) | data[1]);
    const int64_t frames = static_cast<int32_t>((uint32_t{data[4]} << 24) | (uint32_t{data[5]} << 16) |
                                                (uint32_t{data[6]} << 8) | data[7]);
    const int channels = bits < 0 ? 2 : 1;
    const int depth = bits < 0 ? -bits : bits;
    if ((depth != 8 && depth != 16) || frames < 0)
        return false;
    return frames * channels * (depth / 8) <= static_cast<int64_t>(data.size() - 8);
}

// An object's contents, by type: nested datafiles and samples are read further by
// the library's loader, so their inner counts must agree with the object's size.
// Other types that reach here are loaded as plain bytes.
bool contents_sound(int32_t type, std::span<const uint8_t> data, int depth, Budget& budget) {
    if (type == DAT_FILE) {
        Cursor inner{data};
        return objects_sound(inner, depth + 1, budget, nullptr);
    }
    if (type == DAT_SAMPLE)
        return sample_sound(data);
    return true;
}

// A count of objects, each with its properties; `root_types` collects the types.
bool objects_sound(Cursor& in, int depth, Budget& budget, std::vector<int32_t>* root_types) {
    if (depth > 16)
        return false;
    const auto count = in.s32();
    // Every object takes at least its type and two sizes, twelve bytes.
    if (!count || *count < 0 || static_cast<size_t>(*count) > in.left() / 12)
        return false;
    for (int32_t c = 0; c < *count; ++c) {
        std::optional<int32_t> type = in.s32();
        while (type && *type == static_cast<int32_t>(DAT_PROPERTY)) {
            const auto id = in.u32();
            const auto size = in.s32();
            if (!id || !size || *size < 0 || !in.take(static_cast<size_t>(*size)))
                return false;
            type = in.s32();
        }
        // Refused before anything is expanded.
        if (!type || *type == DAT_END || decoded_by_library(*type))
            return false;
        const auto stored = in.s32();    // bytes in the file
        const auto expanded = in.s32();  // bytes of the object; negative: compressed
        if (!stored || !expanded || *stored < 0 || *expanded == INT32_MIN)
            return false;
        const auto raw = in.take(static_cast<size_t>(*stored));
        if (!raw)
            return false;
        bool ok;
        if (*expanded >= 0) {
            // Stored as is: the loader reads the expanded size, so the two agree.
            ok = *expanded == *stored && contents_sound(*type, *raw, depth, budget);
        } else {
            const auto data = expand(*raw, -*expanded, budget);
            ok = data && contents_sound(*type, *data, depth, budget);
        }
        if (!ok)
            return false;
        if (root_types)
            root_types->push_back(*type);
    }
    return true;
}

// Reads the whole file through the packfile reader (magic number checked,
// compression undone); nothing when it cannot be opened, fails or is too large.
std::optional<std::vector<uint8_t>> read_datafile(const char* path) {
    const Packfile file(pack_fopen(path, F_READ_PACKED));
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t block[16384];
    for (;;) {
        const long got = pack_fread(block, sizeof block, file.get());
        if (got > 0)
            bytes.insert(bytes.end(), block, block + got);
        if (bytes.size() > sample_bank_max_bytes)
            return std::nullopt;
        if (got < static_cast<long>(sizeof block))
            break;
    }
    if (pack_ferror(file.get()))
        return std::nullopt;
    return bytes;
}

bool contents_sound(std::span<const uint8_t> bytes, size_t cap) {
    if (bytes.size() > cap)
        return false;
    Budget budget{cap - bytes.size()};
    Cursor in{bytes};
    const auto magic = in.u32();
    if (!magic || *magic != static_cast<uint32_t>(DAT_MAGIC))
        return false;
    std::vector<int32_t> types;
    if (!objects_sound(in, 0, budget, &types) || types.size() < sample_bank_samples)
        return false;
    for (int k = 0; k < sample_bank_samples; ++k)
        if (types[k] != DAT_SAMPLE)
            return false;
    return true;
}

}  // namespace

// Running short of memory while checking means the file cannot be vouched for.
bool datafile_contents_sound(std::span<const uint8_t> bytes, size_t cap) {
    try {
        return contents_sound(bytes, cap);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool sample_datafile_sound(const char* path) {
    try {
        const auto bytes = read_datafile(path);
        return bytes && contents_sound(*bytes, sample_bank_max_bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

DATAFILE* load_sample_bank(const char* path) {
    if (!sample_datafile_sound(path))
        return nullptr;
    DATAFILE* bank = load_datafile(path);
    if (bank == nullptr)
        return nullptr;
    for (int k = 0; k < sample_bank_samples; ++k) {
        // The array ends with a DAT_END entry, so stop at it before looking further.
        if (bank[k].type == DAT_END || bank[k].type != DAT_SAMPLE || bank[k].dat == nullptr) {
            unload_datafile(bank);
            return nullptr;
        }
    }
    return bank;
}
