#include "shell/sample_bank.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>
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

// Expands an LZSS-compressed object to exactly `size` bytes; nothing when the
// compressed data ends early.
std::optional<std::vector<uint8_t>> expand(std::span<const uint8_t> packed, int32_t size) {
    MemoryFile source{packed};
    PACKFILE* file = pack_fopen_vtable(&memory_vtable, &source);
    if (file == nullptr)
        return std::nullopt;
    LZSS_UNPACK_DATA* state = create_lzss_unpack_data();
    std::optional<std::vector<uint8_t>> result;
    if (state != nullptr) {
        std::vector<uint8_t> out(static_cast<size_t>(size));
        const int got = size > 0 ? lzss_read(file, state, size, out.data()) : 0;
        if (got == size)
            result = std::move(out);
        free_lzss_unpack_data(state);
    }
    pack_fclose(file);
    return result;
}

bool objects_sound(Cursor& in, int depth, std::vector<int32_t>* root_types);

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
bool contents_sound(int32_t type, std::span<const uint8_t> data, int depth) {
    if (type == DAT_FILE) {
        Cursor inner{data};
        return objects_sound(inner, depth + 1, nullptr);
    }
    if (type == DAT_SAMPLE)
        return sample_sound(data);
    return true;
}

// A count of objects, each with its properties; `root_types` collects the types.
bool objects_sound(Cursor& in, int depth, std::vector<int32_t>* root_types) {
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
        if (!type || *type == DAT_END)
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
            ok = *expanded == *stored && contents_sound(*type, *raw, depth);
        } else {
            const auto data = expand(*raw, -*expanded);
            ok = data && contents_sound(*type, *data, depth);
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
    PACKFILE* file = pack_fopen(path, F_READ_PACKED);
    if (file == nullptr)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bool ok = true;
    uint8_t block[16384];
    for (;;) {
        const long got = pack_fread(block, sizeof block, file);
        if (got > 0)
            bytes.insert(bytes.end(), block, block + got);
        if (bytes.size() > sample_bank_max_bytes) {
            ok = false;
            break;
        }
        if (got < static_cast<long>(sizeof block))
            break;
    }
    if (pack_ferror(file))
        ok = false;
    pack_fclose(file);
    if (!ok)
        return std::nullopt;
    return bytes;
}

}  // namespace

bool datafile_contents_sound(std::span<const uint8_t> bytes) {
    Cursor in{bytes};
    const auto magic = in.u32();
    if (!magic || *magic != static_cast<uint32_t>(DAT_MAGIC))
        return false;
    std::vector<int32_t> types;
    if (!objects_sound(in, 0, &types) || types.size() < sample_bank_samples)
        return false;
    for (int k = 0; k < sample_bank_samples; ++k)
        if (types[k] != DAT_SAMPLE)
            return false;
    return true;
}

bool sample_datafile_sound(const char* path) {
    const auto bytes = read_datafile(path);
    return bytes && datafile_contents_sound(*bytes);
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
