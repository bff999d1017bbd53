/*
 * Reads and decodes the numbered files one by one under two running totals, file bytes and decoded
 * bytes, both held to the same cap. The first failure drops the whole set.
 */
#include "shell/samples/folder_set.h"

#include <new>

#include "shell/files/read_caps.h"
#include "shell/files/regular_file.h"
#include "shell/samples/sample_set.h"

namespace {

Checked<SampleSet> folder_set(const std::string& folder) {
    SampleSet set;
    size_t read = 0, held = 0;
    for (int k = 0; k < sample_bank_samples; ++k) {
        const std::string path = folder + "/" + sample_file_name(k);
        FileProblem problem = FileProblem::none;
        const auto bytes = read_regular_file(path.c_str(), sample_file_max_bytes, &problem);
        if (!bytes)
            return unreadable(path, problem, sample_file_max_bytes);
        // Subtracting keeps this from wrapping: `read` grows only after the check, so it never
        // passes the cap.
        if (bytes->size() > sample_set_max_bytes - read)
            return Refusal{path + ": with it the nine files take more than the " +
                           std::to_string(sample_set_max_bytes >> 20) + " MiB they may"};
        read += bytes->size();
        // `held` is updated inside the call, and the reason comes back without a file name.
        if (auto refused = decode_into_set(set, held, k, *bytes))
            return in(path, *std::move(refused));
    }
    return set;
}

}  // namespace

Checked<SampleSet> read_sample_folder(const std::string& folder) {
    try {
        return folder_set(folder);
    } catch (const std::bad_alloc&) {
        return Refusal{folder + ": memory ran out while it was read"};
    }
}
