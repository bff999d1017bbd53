/*
 * Decodes the linked-in WAV files in index order; the first refusal ends the loop and is returned
 * with that sample's number.
 */
#include "shell/samples/builtin_samples.h"

#include <string>

#include "shell/samples/wav/wav_sample.h"

Checked<SampleSet> builtin_samples() {
    SampleSet set;
    for (size_t k = 0; k < set.size(); ++k) {
        auto s = decode_sample_file(builtin_sample_files[k]);
        if (!s)
            return in("the built-in sample " + std::to_string(k), std::move(s).refusal());
        set[k] = *std::move(s.value);
    }
    return set;
}
