#include "shell/quiet/quiet_output.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A copy of `fd` kept aside (close-on-exec), then `fd` pointed at /dev/null;
// -1, and `fd` left alone, when either cannot be had.
int silence(int fd, int null_fd) {
    if (null_fd < 0)
        return -1;
    const int saved = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (saved >= 0 && dup2(null_fd, fd) < 0) {
        close(saved);
        return -1;
    }
    return saved;
}

void restore(int fd, int saved) {
    if (saved < 0)
        return;
    dup2(saved, fd);
    close(saved);
}

}  // namespace

QuietOutput::QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    saved_out_ = silence(STDOUT_FILENO, null_fd);
    saved_err_ = silence(STDERR_FILENO, null_fd);
    if (null_fd >= 0)
        close(null_fd);
}

QuietOutput::~QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    restore(STDOUT_FILENO, saved_out_);
    restore(STDERR_FILENO, saved_err_);
}
