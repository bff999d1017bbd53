/*
 * Replaces a file by writing its bytes to a new one in the same directory, since a rename cannot
 * cross file systems, and renaming that over it. Links are resolved first, because a rename over a
 * link would replace the link itself. Errors travel as errno values and become the player's reason
 * only in the result.
 */
#include "shell/saves/atomic_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/saves/temp_files.h"
#include "shell/saves/user_dirs.h"

namespace fs = std::filesystem;

namespace {

// 0, or the errno of the write that failed.
int write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // May take fewer bytes than asked: if 4 of 10 are taken, the next round offers the 6 from
        // offset 4.
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        done += static_cast<size_t>(put);
    }
    return 0;
}

SaveResult failed(int error) { return {false, failure_reason(error)}; }

}  // namespace

int follow_links(const fs::path& file, fs::path& target) {
    constexpr int most_links = 40;  // as the kernel follows in one look-up
    target = file;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;  // the end of the chain
        // Reached only at a 41st link, after 40 were followed.
        if (links == most_links) return ELOOP;
        std::error_code error;
        const fs::path leads_to = fs::read_symlink(target, error);
        if (error) return error.value();
        // A link /a/b that reads ../c gives /a/../c.
        target = leads_to.is_absolute() ? leads_to : target.parent_path() / leads_to;
    }
}

SaveResult write_file_atomically(const fs::path& file, std::span<const uint8_t> bytes) {
    fs::path target;
    if (const int error = follow_links(file, target); error != 0) return failed(error);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary;
    const int fd = create_temp_file(dir, target.filename().string(), 0600, temporary);
    if (fd < 0) return failed(errno);
    int error = write_all(fd, bytes);
    if (error == 0 && fsync(fd) != 0) error = errno;
    // Closed even after a failure, so the descriptor is not leaked; the earlier error is the one
    // kept.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return failed(error);
    }
    sync_directory(dir);  // the new file is in place either way
    return {true, ""};
}

void sync_directory(const fs::path& dir) {
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    (void)fsync(dir_fd);
    close(dir_fd);
}
