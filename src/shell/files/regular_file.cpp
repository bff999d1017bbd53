#include "shell/files/regular_file.h"

#include <cerrno>
#include <cstring>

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

namespace {

// errno as a player reads it: strerror's text, its first letter in lower case.
std::string error_text(int error) {
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

}  // namespace

std::string unopenable_reason(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && lstat(path, &link) == 0 && S_ISLNK(link.st_mode))
            return "a symbolic link that leads nowhere";
        return error == ENOENT ? "no such file" : error_text(error);
    }
    if (!S_ISREG(info.st_mode))
        return kind_of(info.st_mode);
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return error_text(errno);
    close(fd);
    return "it changed while it was opened";
}

std::optional<std::vector<uint8_t>> read_regular_file(const char* path, size_t limit, std::string* why) {
    const int fd = open_regular_file(path);
    if (fd < 0) {
        if (why)
            *why = unopenable_reason(path);
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> result;
    std::string reason;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        reason = "its size cannot be had";
    } else if (static_cast<uint64_t>(info.st_size) > limit) {
        reason = "larger than " + (limit % (1 << 20) == 0 && limit > 0 ? std::to_string(limit >> 20) + " MiB"
                                                                        : std::to_string(limit) + " bytes");
    } else {
        std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
        const auto got = read_up_to(fd, bytes.data(), bytes.size());
        const int error = errno;
        // The file must end where its size said: one more read finds nothing.
        uint8_t past = 0;
        if (!got)
            reason = "a read failed: " + error_text(error);
        else if (*got != bytes.size() || read_up_to(fd, &past, 1) != size_t{0})
            reason = "it changed while it was read";
        else
            result = std::move(bytes);
    }
    close(fd);
    if (!result && why)
        *why = reason;
    return result;
}
