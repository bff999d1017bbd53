/*
 * Turns a path into an open descriptor or a whole buffer, and any failure into one FileProblem.
 * read_regular_file goes through open_regular_file, then checks the size on the descriptor it got,
 * not on the path again, and fills its buffer with read_up_to. The outcome travels in two ways:
 * the return value says whether it worked, and the optional problem pointer says why not. No state
 * outlives a call, and a descriptor returned by open_regular_file is the caller's to close.
 */
#include "shell/files/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A null problem means the caller does not want the reason, so the functions below report through
// here without testing the pointer themselves.
void tell(FileProblem* problem, FileProblem what) {
    if (problem != nullptr) *problem = what;
}

// What a failed stat or open says about the path.
FileProblem problem_of_errno(int error) {
    // Takes the errno value as an argument, so callers must read it straight after the failed
    // call, before another call can overwrite it.
    switch (error) {
        case ENOENT: return FileProblem::missing;
        case ENOTDIR: return FileProblem::path_not_directory;
        case ELOOP: return FileProblem::symlink_loop;
        case ENAMETOOLONG: return FileProblem::name_too_long;
        case EACCES:
        case EPERM: return FileProblem::permission_denied;
        case EIO: return FileProblem::read_error;
        case ENOMEM: return FileProblem::out_of_memory;
        default: return FileProblem::cannot_open;
    }
}

// What stands at the path when it is no regular file.
FileProblem problem_of_kind(mode_t mode) {
    if (S_ISDIR(mode)) return FileProblem::directory;
    if (S_ISFIFO(mode)) return FileProblem::fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileProblem::device;
    if (S_ISSOCK(mode)) return FileProblem::socket;
    return FileProblem::cannot_open;
}

}  // namespace

const char* file_problem_text(FileProblem problem) {
    switch (problem) {
        case FileProblem::none: return "";
        case FileProblem::missing: return "no such file";
        case FileProblem::path_not_directory: return "a part of its path is not a directory";
        case FileProblem::symlink_loop: return "a symlink loop";
        case FileProblem::name_too_long: return "name too long";
        case FileProblem::permission_denied: return "permission denied";
        case FileProblem::directory: return "a directory";
        case FileProblem::fifo: return "a FIFO";
        case FileProblem::device: return "a device";
        case FileProblem::socket: return "a socket";
        case FileProblem::changed: return "changed while it was read";
        case FileProblem::too_large: return "too large";
        case FileProblem::read_error: return "a read error";
        case FileProblem::out_of_memory: return "out of memory";
        case FileProblem::cannot_open: return "cannot be opened";
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler that warns about unhandled enumerators can point out a new one.
    return "";
}

std::string size_mismatch_text(uint64_t size, uint64_t expected) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes") + " where " + std::to_string(expected) +
           " are expected";
}

int open_regular_file(const char* path, FileProblem* problem) {
    struct stat looked_up {};
    // stat follows symlinks, so the type check below judges the file a link leads to, not the
    // link.
    if (stat(path, &looked_up) != 0) {
        tell(problem, problem_of_errno(errno));
        return -1;
    }
    if (!S_ISREG(looked_up.st_mode)) {
        tell(problem, problem_of_kind(looked_up.st_mode));
        return -1;
    }
    // Non-blocking all the same: should a FIFO take the file's place before the
    // open, the open must not wait on it before the check below refuses it.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Gone since the look-up is a file that changed, not one that was never there.
        tell(problem, errno == ENOENT ? FileProblem::changed : problem_of_errno(errno));
        return -1;
    }
    struct stat opened {};
    // The fields of opened mean something only once fstat has succeeded, hence its place first in
    // the chain. A file rewritten in place keeps its device and inode and passes here;
    // read_regular_file's size checks come later.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != looked_up.st_dev ||
        opened.st_ino != looked_up.st_ino) {
        close(fd);
        tell(problem, FileProblem::changed);
        return -1;
    }
    tell(problem, FileProblem::none);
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
    // A read may bring less than was asked: with length 10, a first read of 4 leaves 6 to ask for
    // at into + 4. A length of 0 returns 0 without reading.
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

std::optional<std::vector<uint8_t>> read_regular_file(const char* path, size_t limit, FileProblem* problem) {
    const int fd = open_regular_file(path, problem);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        tell(problem, FileProblem::read_error);
    } else if (static_cast<uint64_t>(info.st_size) > limit) {
        tell(problem, FileProblem::too_large);
    } else {
        std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
        const auto got = read_up_to(fd, bytes.data(), bytes.size());
        // The file must end where its size said: one more read finds nothing.
        uint8_t past = 0;
        // With a stated size of 100, a file cut to 90 gives *got = 90, and one grown to 101 gives
        // *after = 1; both are reported as changed. An empty file passes with 0 and 0, and yields
        // an empty vector rather than nullopt.
        const auto after = got ? read_up_to(fd, &past, 1) : std::nullopt;
        if (!got || !after)
            tell(problem, FileProblem::read_error);
        else if (*got != bytes.size() || *after != 0)
            tell(problem, FileProblem::changed);
        else
            result = std::move(bytes);
    }
    close(fd);
    return result;
}
