#include "shell/samples/sample_bank.h"

#include <allegro.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

size_t sample_bytes(const DecodedSample& s) {
    return s.frames * (s.stereo ? 2 : 1) * static_cast<size_t>(s.bits / 8);
}

bool playable(const DecodedSample& s) {
    // Below the byte count: frames small enough that the product cannot wrap.
    return (s.bits == 8 || s.bits == 16) && s.freq > 0 && s.freq <= sample_max_freq && s.frames > 0 &&
           s.frames <= INT_MAX && s.data.size() == sample_bytes(s);
}

}  // namespace

DATAFILE* make_sample_bank(SampleSet set) {
    for (const DecodedSample& s : set)
        if (!playable(s))
            return nullptr;
    // From the C heap, as load_datafile's own result, so that unload_datafile frees it.
    auto* bank = static_cast<DATAFILE*>(std::calloc(sample_bank_samples + 1, sizeof(DATAFILE)));
    if (bank == nullptr)
        return nullptr;
    for (int k = 0; k < sample_bank_samples; ++k) {
        DecodedSample& s = set[static_cast<size_t>(k)];
        // The library says TRUE (-1) for stereo, as its own loader stores it.
        SAMPLE* made = create_sample(s.bits, s.stereo ? TRUE : FALSE, s.freq, static_cast<int>(s.frames));
        if (made == nullptr || made->data == nullptr) {
            if (made)
                destroy_sample(made);
            bank[k].type = DAT_END;
            unload_datafile(bank);
            return nullptr;
        }
        std::memcpy(made->data, s.data.data(), s.data.size());
        bank[k] = DATAFILE{made, DAT_SAMPLE, static_cast<long>(s.data.size()), nullptr};
        s.data = std::vector<uint8_t>();  // its buffer goes now
    }
    bank[sample_bank_samples].type = DAT_END;
    return bank;
}
