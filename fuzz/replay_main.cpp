// Replays inputs of the sample fuzz targets without libFuzzer, so that the
// regular build's tests run the saved inputs and the seed corpora.
//
// Usage: sample_replay KIND [--good] PATH...   (files, or directories of them)
// KIND is sample_bank, wav_sample or zip_set, as the fuzz targets are named.
// Without --good an input may be refused, and only a crash or a bad set fails.
// With --good every input must be accepted, and a sample bank must give the same
// samples as the library's own load of the file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "sample_inputs.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: sample_replay sample_bank|wav_sample|zip_set [--good] PATH...\n", stderr);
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
    bool good = false;
    int replayed = 0, failed = 0;
    auto replay = [&](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const bool loaded = loads(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
        if (good && !loaded) {
            ++failed;
            std::printf("refused: %s\n", path.c_str());
        } else if (good && kind == "sample_bank" && !same_samples_as_library(path.c_str())) {
            ++failed;
            std::printf("samples differ from the library's: %s\n", path.c_str());
        }
    };
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--good") == 0) {
            good = true;
            continue;
        }
        const std::filesystem::path path = argv[k];
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    replay(entry.path());
        } else {
            replay(path);
        }
    }
    std::printf("%d inputs replayed, %d of them failed\n", replayed, failed);
    return failed == 0 && replayed > 0 ? 0 : 1;
}
