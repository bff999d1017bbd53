// What the replays of the fuzz targets share: the command line
// `[--good] PATH...`, each path a file or a directory of files, every file read
// whole and handed to `check` with the --good flag; `check` returns false for a
// failed input. Prints the count and returns the exit status: 0 when inputs were
// replayed and none failed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

template <typename Check>
int replay_inputs(int argc, char** argv, Check check) {
    bool good = false;
    int replayed = 0, failed = 0;
    auto replay = [&](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ++replayed;
        if (!check(path, bytes, good)) ++failed;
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
