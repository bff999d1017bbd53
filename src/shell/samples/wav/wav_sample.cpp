#include "shell/samples/wav/wav_sample.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "shell/files/read_caps.h"
#include "shell/samples/sample_bank.h"

namespace {

// libsndfile tries as MPEG any file that is nothing else, and its MPEG decoder
// reports every bad frame on stderr, hundreds of lines for one damaged file. The
// console is to show the program's own lines only, so stderr goes to /dev/null
// while a file is decoded, and comes back after.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            dup2(null, STDERR_FILENO);
        if (null >= 0)
            close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// libsndfile's virtual I/O over the file's bytes in memory.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    sf_count_t pos = 0;
};

sf_count_t memory_length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// As in a file, a position past the end may be sought (a chunk's pad byte can
// lie there); reading there finds nothing. Before the start, or so far off that
// the sum would wrap, the position stays as it was.
sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    const sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? size : 0;
    if (offset < -base || offset > INT64_MAX - base)
        return -1;
    f->pos = base + offset;
    return f->pos;
}

sf_count_t memory_read(void* into, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes.size());
    const sf_count_t n = f->pos >= size ? 0 : std::clamp<sf_count_t>(count, 0, size - f->pos);
    if (n > 0)
        std::memcpy(into, f->bytes.data() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// libsndfile reads a file whose chunks state more than it holds as far as it
// goes, and says so only in its log, on the chunk's own line (unindented, where a
// field's lines are indented): "data : 2000 (should be 1000)" for a chunk cut
// short, "*** Chunk size ... > file length" for one that cannot be.
bool states_more_than_it_holds(SNDFILE* f) {
    std::array<char, 16384> log{};
    sf_command(f, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    std::string_view text(log.data());
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        if (!line.empty() && line.front() != ' ' && line.front() != '\t' &&
            (line.find("(should be") != std::string_view::npos || line.find("> file length") != std::string_view::npos))
            return true;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return false;
}

bool is_8_bit(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8;
}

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

std::optional<DecodedSample> decode(SNDFILE* f, const SF_INFO& info) {
    if (info.channels < 1 || info.samplerate < 1 || info.samplerate > sample_max_freq || info.frames < 1 ||
        states_more_than_it_holds(f))
        return std::nullopt;
    DecodedSample s;
    s.bits = is_8_bit(info.format) ? 8 : 16;
    s.freq = info.samplerate;
    if (static_cast<uint64_t>(info.frames) > sample_file_max_bytes / static_cast<size_t>(s.bits / 8))
        return std::nullopt;
    s.frames = static_cast<size_t>(info.frames);
    // A float file beyond full scale is clipped, not wrapped round.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (!read_frames(f, info.channels, s))
        return std::nullopt;
    return s;
}

}  // namespace

std::optional<DecodedSample> decode_sample_file(std::span<const uint8_t> file) {
    const QuietStderr quiet;
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    MemoryFile memory{file};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (f == nullptr)
        return std::nullopt;
    std::optional<DecodedSample> s;
    try {
        s = decode(f, info);
    } catch (const std::bad_alloc&) {
        s.reset();
    }
    sf_close(f);
    return s;
}
