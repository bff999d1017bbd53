// Replays inputs through the fuzz target's one input, without libFuzzer, so that
// the regular build's tests run the saved crash inputs and the seed corpus.
//
// Usage: sample_bank_replay [--good] PATH...   (files, or directories of them)
// Without --good an input may be refused, and only a crash or a bad bank fails.
// With --good, every input is a good bank: it must be accepted, and give the same
// samples as the library's own load of the file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "bank_input.h"

int main(int argc, char** argv) {
    start_bank_input_library();
    bool good = false;
    int replayed = 0, failed = 0;
    auto replay = [&](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const bool loaded = bank_input_loads(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
        if (good && !loaded) {
            ++failed;
            std::printf("refused: %s\n", path.c_str());
        } else if (good && !same_samples_as_library(path.c_str())) {
            ++failed;
            std::printf("samples differ from the library's: %s\n", path.c_str());
        }
    };
    for (int k = 1; k < argc; ++k) {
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
