/*
 * Feeds raw bytes to the sample bank loader by way of an in-memory file, then walks whatever bank
 * comes back. A refused bank is an ordinary false result, while a broken accepted bank or a failed
 * system call aborts the process, so a fuzzer sees it as a crash. A separate comparison loads one
 * path with both loaders and matches the results sample by sample. The library has to be started
 * before either kind of load.
 */
#include "bank_input.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "shell/sample_bank.h"

namespace {

[[noreturn]] void fail(const char* what, int k) {
    std::fprintf(stderr, "accepted bank: sample %d %s\n", k, what);
    std::abort();
}

// Every byte of every sample is read (through volatile, so none is skipped), so
// that a buffer shorter than the sample says is a bad read.
void check_whole(const DATAFILE* bank) {
    for (int k = 0; k < sample_bank_samples; ++k) {
        if (bank[k].type != DAT_SAMPLE || bank[k].dat == nullptr)
            fail("is not a sample", k);
        const auto* s = static_cast<const SAMPLE*>(bank[k].dat);
        if ((s->bits != 8 && s->bits != 16) || s->data == nullptr)
            fail("has no data of 8 or 16 bits", k);
        // The length counts frames, not bytes: 100 frames of 16-bit stereo make 100 * 2 * 2 = 400
        // bytes.
        const size_t bytes = size_t{s->len} * (s->stereo ? 2 : 1) * static_cast<size_t>(s->bits / 8);
        const auto* data = static_cast<const volatile uint8_t*>(s->data);
        for (size_t i = 0; i < bytes; ++i)
            (void)data[i];
    }
    if (bank[sample_bank_samples].type != DAT_END)
        fail("is followed by more objects", sample_bank_samples);
}

}  // namespace

void start_bank_input_library() {
    // The static initialiser runs on the first call only; later calls just test the stored result
    // again.
    static const bool started = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    if (!started) {
        std::fputs("the library would not start\n", stderr);
        std::abort();
    }
}

bool bank_input_loads(const uint8_t* data, size_t size) {
    // The input becomes a file that load_sample_bank opens by its path.
    const int fd = memfd_create("bank-input", MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    // A write may take fewer bytes than asked, so it resumes at done. Empty input skips the loop
    // and leaves an empty file.
    for (size_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put <= 0) {
            std::perror("write");
            std::abort();
        }
        done += static_cast<size_t>(put);
    }
    // Opening this path gives a fresh read offset at 0, so the descriptor needs no rewind, but it
    // must stay open until the load returns.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    DATAFILE* bank = load_sample_bank(path.c_str());
    close(fd);
    if (bank == nullptr)
        return false;
    check_whole(bank);
    unload_datafile(bank);
    return true;
}

namespace {

size_t sample_bytes(const SAMPLE& s) {
    return size_t{s.len} * (s.stereo ? 2 : 1) * static_cast<size_t>(s.bits / 8);
}

bool same_sample(const SAMPLE& a, const SAMPLE& b) {
    // Width, channels and length are matched before the memcmp, so the byte count taken from a
    // holds for b too.
    return a.bits == b.bits && a.stereo == b.stereo && a.freq == b.freq && a.priority == b.priority &&
           a.len == b.len && a.loop_start == b.loop_start && a.loop_end == b.loop_end && a.param == b.param &&
           std::memcmp(a.data, b.data, sample_bytes(a)) == 0;
}

}  // namespace

bool same_samples_as_library(const char* path) {
    DATAFILE* ours = load_sample_bank(path);
    DATAFILE* theirs = load_datafile(path);
    // If either load failed, the loop is never entered and the result is false; the other bank is
    // still unloaded below.
    bool same = ours != nullptr && theirs != nullptr;
    for (int k = 0; same && k < sample_bank_samples; ++k) {
        same = theirs[k].type == DAT_SAMPLE &&
               same_sample(*static_cast<const SAMPLE*>(ours[k].dat), *static_cast<const SAMPLE*>(theirs[k].dat));
        if (!same)
            std::fprintf(stderr, "%s: sample %d differs\n", path, k);
    }
    if (ours)
        unload_datafile(ours);
    if (theirs)
        unload_datafile(theirs);
    return same;
}
