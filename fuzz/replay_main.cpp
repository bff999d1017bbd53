// Replays inputs through the fuzz target's one input, without libFuzzer, so that
// the regular build's tests run the saved crash inputs and the seed corpus.
//
// Usage: sample_bank_replay [--good] PATH...   (files, or directories of them)
// Without --good an input may be refused, and only a crash or a bad bank fails.
// With --good, every input is a good bank: it must be accepted, and give the same
// samples as the library's own load of the file.
#include "bank_input.h"
#include "replay_inputs.h"

int main(int argc, char** argv) {
    start_bank_input_library();
    return replay_inputs(argc, argv, [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes, bool good) {
        const bool loaded = bank_input_loads(bytes.data(), bytes.size());
        if (good && !loaded) {
            std::printf("refused: %s\n", path.c_str());
            return false;
        }
        if (good && !same_samples_as_library(path.c_str())) {
            std::printf("samples differ from the library's: %s\n", path.c_str());
            return false;
        }
        return true;
    });
}
