// Replays inputs of the sample fuzz targets without libFuzzer, so that the
// regular build's tests run the saved inputs and the seed corpora.
//
// Usage: sample_replay KIND [--good | --refused] PATH...   (files, or
// directories of them)
// KIND is sample_bank, wav_sample or zip_set, as the fuzz targets are named.
// Without --good an input may be refused, and only a crash or a bad set fails.
// With --good every input must be accepted, and a sample bank must give the same
// samples as the library's own load of the file. With --refused every input
// must be refused.
#include <cstdio>
#include <string_view>

#include "replay_inputs.h"
#include "sample_inputs.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: sample_replay sample_bank|wav_sample|zip_set [--good | --refused] PATH...\n", stderr);
        return 2;
    }
    const std::string_view kind = argv[1];
    bool (*loads)(const uint8_t*, size_t) = kind == "sample_bank" ? bank_input_loads
                                            : kind == "wav_sample" ? wav_input_loads
                                            : kind == "zip_set"    ? zip_input_loads
                                                                   : nullptr;
    if (loads == nullptr) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    start_sample_input_library();
    // The kind (and --refused) is consumed, standing where the shared command
    // line has the program's name; the rest is the command line every replay
    // shares.
    const bool refused = argc > 2 && std::string_view(argv[2]) == "--refused";
    const int skip = refused ? 2 : 1;
    return replay_inputs(argc - skip, argv + skip, [&](const std::filesystem::path& path,
                                                       const std::vector<uint8_t>& bytes, bool good) {
        const bool loaded = loads(bytes.data(), bytes.size());
        if (refused && loaded) {
            std::printf("accepted: %s\n", path.c_str());
            return false;
        }
        if (good && !loaded) {
            std::printf("refused: %s\n", path.c_str());
            return false;
        }
        if (good && kind == "sample_bank" && !same_samples_as_library(path.c_str())) {
            std::printf("samples differ from the library's: %s\n", path.c_str());
            return false;
        }
        return true;
    });
}
