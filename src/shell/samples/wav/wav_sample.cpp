#include "shell/samples/wav/wav_sample.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "shell/quiet/quiet_output.h"
#include "shell/samples/wav/riff_wave.h"

namespace {

constexpr size_t header_bytes = 44;

// What libsndfile reads, through its virtual I/O: a RIFF WAVE header of ours,
// one fmt chunk saying what the walk found and a data chunk of exactly its whole
// frames, and then those frames, read where they lie in the player's file. No
// other chunk of the file, and no size the file states, reaches libsndfile.
struct CheckedFile {
    std::array<uint8_t, header_bytes> header{};
    std::span<const uint8_t> data;
    sf_count_t pos = 0;

    sf_count_t size() const { return static_cast<sf_count_t>(header_bytes + data.size()); }
};

void put(uint8_t* at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k)
        at[k] = static_cast<uint8_t>(v >> (8 * k));
}

CheckedFile checked_file(const WaveLayout& layout) {
    CheckedFile f;
    f.data = layout.data;
    uint8_t* h = f.header.data();
    const auto data_bytes = static_cast<uint32_t>(layout.data.size());  // within the 16 MiB a file may hold
    const auto frame_bytes = static_cast<uint32_t>(layout.frame_bytes());
    std::memcpy(h, "RIFF", 4);
    put(h + 4, static_cast<uint32_t>(header_bytes - 8) + data_bytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put(h + 16, 16, 4);
    put(h + 20, static_cast<uint16_t>(layout.coding), 2);
    put(h + 22, static_cast<uint32_t>(layout.channels), 2);
    put(h + 24, static_cast<uint32_t>(layout.rate), 4);
    put(h + 28, static_cast<uint32_t>(layout.rate) * frame_bytes, 4);
    put(h + 32, frame_bytes, 2);
    put(h + 34, static_cast<uint32_t>(layout.bits), 2);
    std::memcpy(h + 36, "data", 4);
    put(h + 40, data_bytes, 4);
    return f;
}

sf_count_t file_length(void* user) {
    return static_cast<CheckedFile*>(user)->size();
}

// As in a file, a position past the end may be sought; reading there finds
// nothing. Before the start, or so far off that the sum would wrap, the position
// stays as it was.
sf_count_t file_seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<CheckedFile*>(user);
    const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size() : 0;
    if (offset < -base || offset > INT64_MAX - base)
        return -1;
    f->pos = base + offset;
    return f->pos;
}

sf_count_t file_read(void* into, sf_count_t count, void* user) {
    auto* f = static_cast<CheckedFile*>(user);
    auto* out = static_cast<uint8_t*>(into);
    sf_count_t done = 0;
    while (done < count && f->pos < f->size()) {
        const bool in_header = f->pos < static_cast<sf_count_t>(header_bytes);
        const uint8_t* piece = in_header ? f->header.data() + f->pos : f->data.data() + (f->pos - header_bytes);
        const sf_count_t left = in_header ? static_cast<sf_count_t>(header_bytes) - f->pos : f->size() - f->pos;
        const sf_count_t n = std::min(left, count - done);
        std::memcpy(out + done, piece, static_cast<size_t>(n));
        done += n;
        f->pos += n;
    }
    return done;
}

sf_count_t file_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t file_tell(void* user) { return static_cast<CheckedFile*>(user)->pos; }

// All of the file's frames, mixed down to one channel, into `s`; false when a
// read fails or comes short.
bool read_frames(SNDFILE* f, int channels, DecodedSample& s) {
    const size_t width = static_cast<size_t>(s.bits / 8);
    s.data.resize(s.frames * width);
    const size_t chunk = std::max<size_t>(1, 4096 / static_cast<size_t>(channels));
    std::vector<short> buffer(chunk * static_cast<size_t>(channels));
    size_t done = 0;
    while (done < s.frames) {
        const auto want = static_cast<sf_count_t>(std::min(chunk, s.frames - done));
        if (sf_readf_short(f, buffer.data(), want) != want)
            return false;
        for (sf_count_t k = 0; k < want; ++k) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += buffer[static_cast<size_t>(k) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            const int v = sum / channels;  // -32768..32767
            uint8_t* out = s.data.data() + (done + static_cast<size_t>(k)) * width;
            if (width == 1) {
                *out = static_cast<uint8_t>((v >> 8) + 128);
            } else {
                const auto u = static_cast<uint16_t>(v + 32768);
                std::memcpy(out, &u, 2);
            }
        }
        done += static_cast<size_t>(want);
    }
    return sf_error(f) == SF_ERR_NO_ERROR;
}

Checked<DecodedSample> decode(SNDFILE* f, const SF_INFO& info, const WaveLayout& layout) {
    if (info.frames != static_cast<sf_count_t>(layout.frames) || info.channels != layout.channels ||
        info.samplerate != layout.rate)
        return Refusal{"libsndfile reads other frames from it than its chunks state"};
    DecodedSample s;
    s.bits = static_cast<int>(8 * layout.decoded_value_bytes());
    s.freq = layout.rate;
    s.frames = layout.frames;
    // A float file beyond full scale is clipped, not wrapped round.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (!read_frames(f, layout.channels, s))
        return Refusal{"libsndfile could not read all of its frames"};
    return s;
}

Checked<DecodedSample> decode_layout(const WaveLayout& layout) {
    const QuietOutput quiet;
    SF_VIRTUAL_IO io{file_length, file_seek, file_read, file_write, file_tell};
    CheckedFile file = checked_file(layout);
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (f == nullptr)
        return Refusal{std::string("libsndfile cannot read it: ") + sf_strerror(nullptr)};
    Checked<DecodedSample> s = Refusal{"memory ran out while it was decoded"};
    try {
        s = decode(f, info, layout);
    } catch (const std::bad_alloc&) {
    }
    sf_close(f);
    return s;
}

}  // namespace

Checked<DecodedSample> decode_sample_file(std::span<const uint8_t> file) {
    auto layout = walk_riff_wave(file);
    if (!layout)
        return std::move(layout).refusal();
    return decode_layout(*layout);
}
