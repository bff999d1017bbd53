/*
 * Gets nine decoded samples out of a bank: the path form reads the whole file and hands its bytes
 * to the span form, which has them parsed into stored objects and decodes these in order. A
 * refusal passes up unchanged until the path form puts the file's name in front.
 */
#include "shell/samples/bank/datafile_source.h"

#include <cstring>
#include <new>
#include <string>

#include "shell/files/regular_file.h"
#include "shell/samples/bank/bank_format.h"

namespace {

// A sample object as the library's loader reads it: bits (negative for stereo),
// frequency and frames, big-endian, then the frames, 16-bit ones little-endian.
DecodedSample decoded(const SampleObject& object) {
    // The cast brings back the sign: bytes FF F0 make 65520 as an int but -16 here, so 16 bits,
    // stereo.
    const auto bits = static_cast<int16_t>(object[0] << 8 | object[1]);
    DecodedSample s;
    s.bits = bits < 0 ? -bits : bits;
    s.stereo = bits < 0;
    s.freq = object[2] << 8 | object[3];
    // Widened before the shift, as a first byte of 0x80 or more would not fit an int once moved up
    // 24 bits.
    s.frames = size_t{object[4]} << 24 | size_t{object[5]} << 16 | size_t{object[6]} << 8 | object[7];
    const auto frames = std::span(object).subspan(sample_header_bytes);
    if (s.bits == 8) {
        s.data.assign(frames.begin(), frames.end());
        return s;
    }
    s.data.resize(frames.size());
    // Bytes 34 12 become the value 0x1234, stored in host order. An odd last byte is not copied.
    for (size_t k = 0; k + 1 < frames.size(); k += 2) {
        const uint16_t v = static_cast<uint16_t>(frames[k] | frames[k + 1] << 8);
        std::memcpy(s.data.data() + k, &v, 2);
    }
    return s;
}

}  // namespace

Checked<SampleSet> datafile_samples(std::span<const uint8_t> file) {
    try {
        auto objects = read_bank_samples(file);
        if (!objects)
            return std::move(objects).refusal();
        SampleSet set;
        for (size_t k = 0; k < set.size(); ++k) {
            set[k] = decoded((*objects)[k]);
            (*objects)[k] = SampleObject();  // the stored copy goes as its decoded one comes
        }
        return set;
    } catch (const std::bad_alloc&) {
        return Refusal{"memory ran out while it was read"};
    }
}

Checked<SampleSet> read_datafile_samples(const char* path) {
    try {
        FileProblem problem = FileProblem::none;
        const auto file = read_regular_file(path, sample_bank_max_bytes, &problem);
        if (!file)
            return unreadable(path, problem, sample_bank_max_bytes);
        auto set = datafile_samples(*file);
        if (!set)
            return in(path, std::move(set).refusal());
        return set;
    } catch (const std::bad_alloc&) {
        return Refusal{std::string(path) + ": memory ran out while it was read"};
    }
}
