#include "shell/saves/atomic_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "shell/saves/temp_files.h"
#include "shell/saves/user_dirs.h"

namespace fs = std::filesystem;

namespace {

// 0, or the errno of the write that failed.
int write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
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

SaveResult write_file_atomically(const fs::path& file, std::span<const uint8_t> bytes) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    std::string temporary;
    const int fd = create_temp_file(dir, file.filename().string(), 0600, temporary);
    if (fd < 0) return failed(errno);
    int error = write_all(fd, bytes);
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temporary.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return failed(error);
    }
    // The rename made lasting too. The new file is in place either way; a
    // directory that cannot be synced costs only that.
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        (void)fsync(dir_fd);
        close(dir_fd);
    }
    return {true, ""};
}
