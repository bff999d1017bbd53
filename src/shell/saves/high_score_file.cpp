#include "shell/saves/high_score_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/high_score_table.h"
#include "shell/files/regular_file.h"
#include "shell/saves/temp_files.h"
#include "shell/saves/user_dirs.h"

namespace fs = std::filesystem;

namespace {

KeptHighScore refused(std::string why) { return {HighScoreVerdict::refused, {}, std::move(why)}; }

constexpr const char* locked_reason = "another run is writing it";
constexpr const char* lock_in_the_way_reason = "something else has its lock file's name";
// How long a write waits for another run's: that run holds the lock only for one
// read and one write of a few bytes.
constexpr auto lock_wait = std::chrono::seconds(10);
constexpr auto lock_poll = std::chrono::milliseconds(10);

// The lock file `path` (.<name>.lock beside the file), created if need be and
// locked with flock: its descriptor, or -1 with the player's reason. Its holder
// removes it before letting go, so a lock taken on a file that is no longer at
// `path` is let go and taken again on the new one. A file system without flock
// is written unlocked.
int take_write_lock(const fs::path& path, const char*& reason) {
    const auto deadline = std::chrono::steady_clock::now() + lock_wait;
    for (;;) {
        // Never through a link, and never waiting on a FIFO.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            reason = errno == ELOOP ? lock_in_the_way_reason : failure_reason(errno);
            return -1;
        }
        struct stat mine {};
        if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            reason = lock_in_the_way_reason;
            close(fd);
            return -1;
        }
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return fd;  // no locks here
            if (std::chrono::steady_clock::now() >= deadline) {
                reason = locked_reason;
                close(fd);
                return -1;
            }
            std::this_thread::sleep_for(lock_poll);
        }
        struct stat now {};
        if (lstat(path.c_str(), &now) == 0 && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino) return fd;
        close(fd);  // removed by the run it waited for: the next one is a new file
    }
}

void give_back_write_lock(const fs::path& path, int fd) {
    unlink(path.c_str());
    close(fd);
}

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
    if (!S_ISREG(info.st_mode)) {
        const char* const what = S_ISDIR(info.st_mode) ? "a directory is in the way" : "not a regular file";
        return {HighScoreVerdict::not_a_file, {}, what};
    }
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
    fs::path target;  // the file replaced: the link's target, through a link
    if (const int error = follow_links(file, target); error != 0) return {false, failure_reason(error)};
    remove_stale_temp_files(target.parent_path(), is_high_score_temp_name);

    // Another run may share the file: under the lock, the score it holds now is
    // read again, and only a higher one replaces it.
    const fs::path lock_path = target.parent_path() / ("." + target.filename().string() + ".lock");
    const char* reason = "";
    const int lock = take_write_lock(lock_path, reason);
    if (lock < 0) return {false, reason};
    SaveResult result{true, ""};
    const KeptHighScore there = read_high_score(target, bytes.size());
    if (there.verdict != HighScoreVerdict::kept || high_score_above(bytes, there.bytes))
        result = write_file_atomically(target, bytes);
    give_back_write_lock(lock_path, lock);
    return result;
}
