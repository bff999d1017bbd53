#include "shell/samples/builtin_samples.h"

#include "shell/samples/wav/wav_sample.h"

std::optional<SampleSet> builtin_samples() {
    SampleSet set;
    for (size_t k = 0; k < set.size(); ++k) {
        auto s = decode_sample_file(builtin_sample_files[k]);
        if (!s)
            return std::nullopt;
        set[k] = std::move(*s);
    }
    return set;
}
