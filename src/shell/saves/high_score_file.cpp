#include "shell/saves/high_score_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "board/high_score_table.h"
#include "shell/files/regular_file.h"
#include "shell/saves/temp_files.h"
#include "shell/saves/user_dirs.h"

namespace fs = std::filesystem;

namespace {

KeptHighScore refused(std::string why) { return {HighScoreVerdict::refused, {}, std::move(why)}; }

}  // namespace

std::optional<fs::path> high_score_path(std::string_view game) {
    const std::optional<fs::path> home = data_home();
    if (!home) return std::nullopt;
    return *home / "vexmoor" / (std::string(game) + ".hi");
}

KeptHighScore read_high_score(const fs::path& file, size_t size) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return refused(std::string("cannot read it: ") + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) return refused("not a regular file");
    if (static_cast<uint64_t>(info.st_size) != size)
        return refused(size_mismatch_text(static_cast<uint64_t>(info.st_size), size));
    // Opened and read as the file it was looked at as: one that changed meanwhile
    // is refused here.
    std::optional<std::vector<uint8_t>> bytes = read_regular_file(file.c_str(), size);
    if (!bytes) return refused("cannot read it");
    if (bytes->size() != size)
        return refused(size_mismatch_text(bytes->size(), size));
    for (size_t k = 0; k < bytes->size(); ++k) {
        const uint8_t b = (*bytes)[k];
        if (!high_score_is_bcd({&b, 1})) {
            char text[64];
            std::snprintf(text, sizeof text, "byte %zu is 0x%02X, not two decimal digits", k + 1, b);
            return refused(text);
        }
    }
    return {HighScoreVerdict::kept, std::move(*bytes), {}};
}

SaveResult write_high_score(const fs::path& file, std::span<const uint8_t> bytes) {
    // Private to the player, as the XDG conventions ask of a directory they make.
    if (const int error = make_directories(file.parent_path(), 0700); error != 0)
        return {false, failure_reason(error)};
    remove_stale_temp_files(file.parent_path(), is_high_score_temp_name);
    return write_file_atomically(file, bytes);
}
