/*
 * Names a set's files and decodes each into its slot, while the caller carries the decoded total
 * between calls.
 */
#include "shell/samples/sample_set.h"

#include "shell/files/read_caps.h"
#include "shell/samples/wav/wav_sample.h"

std::string sample_file_name(int k) {
    return std::to_string(k) + ".wav";
}

std::optional<Refusal> decode_into_set(SampleSet& set, size_t& held, int k, std::span<const uint8_t> file) {
    auto sample = decode_sample_file(file);
    if (!sample)
        return std::move(sample).refusal();
    // Checked before `held` and `set` change, so a refusal leaves both as they were.
    if (sample->data.size() > sample_set_max_bytes - held)
        return Refusal{"with it the nine samples take more than the " + std::to_string(sample_set_max_bytes >> 20) +
                       " MiB they may, decoded"};
    held += sample->data.size();
    set[static_cast<size_t>(k)] = *std::move(sample.value);
    return std::nullopt;
}
