// Replays inputs through the replay file fuzz target's one input, without
// libFuzzer, so that the regular build's tests run the seeds and any saved input.
//
// Usage: replay_file_replay [--good] PATH...   (files, or directories of them)
// Without --good an input may be refused, and only a crash or an accepted file
// that does not come back fails; with --good every input must be accepted.
#include "replay_file_input.h"
#include "replay_inputs.h"

int main(int argc, char** argv) {
    return replay_inputs(argc, argv, [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes, bool good) {
        const bool loaded = replay_file_input_loads(bytes.data(), bytes.size());
        if (good && !loaded) std::printf("refused: %s\n", path.c_str());
        (void)replay_file_input_loads_resealed(bytes.data(), bytes.size());
        return loaded || !good;
    });
}
