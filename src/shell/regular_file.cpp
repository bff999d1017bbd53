#include "shell/regular_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int open_regular_file(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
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

size_t read_up_to(int fd, uint8_t* into, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t got = read_some(fd, into + done, length - done);
        if (got <= 0)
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
    if (fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) <= limit) {
        // The size is only a hint: the file may change while it is read, so read
        // to its end, and one byte past the limit tells a file that grew too far.
        std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size) + 1);
        size_t have = 0;
        bool failed = false;
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() > limit)
                    break;
                bytes.resize(std::min(limit + 1, bytes.size() * 2));
            }
            const ssize_t got = read_some(fd, bytes.data() + have, bytes.size() - have);
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            have += static_cast<size_t>(got);
        }
        if (!failed && have <= limit) {
            bytes.resize(have);
            result = std::move(bytes);
        }
    }
    close(fd);
    return result;
}
