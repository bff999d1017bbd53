#include "shell/files/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_regular_file(const char* path) {
    struct stat looked_up {};
    if (stat(path, &looked_up) != 0 || !S_ISREG(looked_up.st_mode))
        return -1;
    // Non-blocking all the same: should a FIFO take the file's place before the
    // open, the open must not wait on it before the check below refuses it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != looked_up.st_dev ||
        opened.st_ino != looked_up.st_ino) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// One read, taken again when a signal cut it short.
ssize_t read_some(int fd, uint8_t* into, size_t length) {
    ssize_t got;
    do
        got = read(fd, into, length);
    while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

std::optional<size_t> read_up_to(int fd, uint8_t* into, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = read_some(fd, into + done, length - done);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

std::optional<std::vector<uint8_t>> read_regular_file(const char* path, size_t limit) {
    const int fd = open_regular_file(path);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size >= 0 && static_cast<uint64_t>(info.st_size) <= limit) {
        std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
        const auto got = read_up_to(fd, bytes.data(), bytes.size());
        // The file must end where its size said: one more read finds nothing.
        uint8_t past = 0;
        if (got && *got == bytes.size() && read_up_to(fd, &past, 1) == size_t{0})
            result = std::move(bytes);
    }
    close(fd);
    return result;
}
