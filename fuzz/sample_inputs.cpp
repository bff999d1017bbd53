/*
 * Feeds raw bytes to the program's bank, WAV and zip readers and turns what they accept into
 * Allegro samples. The three loaders differ only in how they get a SampleSet; made_whole then
 * builds a datafile from it and check_whole reads that through. A refused input is a plain false,
 * while an accepted one with a broken sample aborts the process. A separate comparison sets our
 * load of a bank file against Allegro's own.
 */
#include "sample_inputs.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "shell/samples/bank/datafile_source.h"
#include "shell/samples/sample_bank.h"
#include "shell/samples/wav/wav_sample.h"
#include "shell/samples/zip/zip_set.h"

namespace {

[[noreturn]] void fail(const char* what, int k) {
    std::fprintf(stderr, "accepted input: sample %d %s\n", k, what);
    std::abort();
}

size_t sample_bytes(const SAMPLE& s) {
    // len counts frames, not bytes: 100 frames of 16-bit stereo are 100 * 2 * 2 = 400 bytes.
    return size_t{s.len} * (s.stereo ? 2 : 1) * static_cast<size_t>(s.bits / 8);
}

// Every byte of every sample is read (through volatile, so none is skipped), so
// that a buffer shorter than the sample says is a bad read.
void check_whole(const DATAFILE* bank) {
    for (int k = 0; k < sample_bank_samples; ++k) {
        if (bank[k].type != DAT_SAMPLE || bank[k].dat == nullptr)
            fail("is not a sample", k);
        const auto* s = static_cast<const SAMPLE*>(bank[k].dat);
        // Must come before the read below, which relies on a non-null buffer and on a width of 8
        // or 16 bits for its size.
        if ((s->bits != 8 && s->bits != 16) || s->data == nullptr || s->len == 0 || s->freq <= 0)
            fail("has no frames of 8 or 16 bits at a rate", k);
        const auto* data = static_cast<const volatile uint8_t*>(s->data);
        for (size_t i = 0; i < sample_bytes(*s); ++i)
            (void)data[i];
    }
    // The entry after the last sample has to be the end mark, because unload_datafile walks the
    // array until it meets one.
    if (bank[sample_bank_samples].type != DAT_END)
        fail("is followed by more objects", sample_bank_samples);
}

// The set, when there is one, made into the library's samples and checked.
bool made_whole(Checked<SampleSet> set) {
    if (!set)
        return false;
    DATAFILE* bank = make_sample_bank(*std::move(set.value));
    // A set that cannot be made into a bank counts as refused, not as a failure.
    if (bank == nullptr)
        return false;
    check_whole(bank);
    unload_datafile(bank);
    return true;
}

}  // namespace

void start_sample_input_library() {
    // The static runs the install on the first call only; later calls just test its result.
    static const bool started = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    if (!started) {
        std::fputs("the library would not start\n", stderr);
        std::abort();
    }
}

bool bank_input_loads(const uint8_t* data, size_t size) {
    return made_whole(datafile_samples({data, size}));
}

bool wav_input_loads(const uint8_t* data, size_t size) {
    const auto sample = decode_sample_file({data, size});
    if (!sample)
        return false;
    SampleSet set;
    set.fill(*sample);
    return made_whole(std::move(set));
}

bool zip_input_loads(const uint8_t* data, size_t size) {
    return made_whole(zip_sample_set({data, size}));
}

namespace {

bool same_sample(const SAMPLE& a, const SAMPLE& b) {
    // The order matters: memcmp is reached only once width, channels and length agree, so a's byte
    // count holds for b too.
    return a.bits == b.bits && a.stereo == b.stereo && a.freq == b.freq && a.priority == b.priority &&
           a.len == b.len && a.loop_start == b.loop_start && a.loop_end == b.loop_end && a.param == b.param &&
           std::memcmp(a.data, b.data, sample_bytes(a)) == 0;
}

}  // namespace

bool same_samples_as_library(const char* path) {
    auto set = read_datafile_samples(path);
    DATAFILE* ours = set ? make_sample_bank(*std::move(set.value)) : nullptr;
    DATAFILE* theirs = load_datafile(path);
    // If either load fails, the result is false and no sample is compared.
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
