#include "shell/startup/console_streams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/startup/signals.h"

namespace {

enum class Kind {
    own,       // a non-blocking file description of our own: a terminal or a pipe
    socket,    // a copy of the descriptor, sent to without waiting (MSG_DONTWAIT)
    plain,     // a copy of the descriptor: a file or a device that takes what it gets
    shared,    // a terminal or pipe that could not be opened anew: written to in
               // pieces of PIPE_BUF once it polls writable, which a pipe takes whole
};

struct Kept {
    int fd = -1;
    Kind kind = Kind::shared;
};

// Written by keep_console_streams before any other thread starts, read-only afterwards.
Kept kept[2];
bool same_file = false;

// Where the end's wait ends, on the monotonic clock; 0 while the program is not ending.
std::atomic<int64_t> end_waits_at{0};

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

Kept keep(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return {};
    if (S_ISFIFO(info.st_mode) || (S_ISCHR(info.st_mode) && isatty(fd))) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) return {own, Kind::own};
        return {fcntl(fd, F_DUPFD_CLOEXEC, 3), Kind::shared};
    }
    return {fcntl(fd, F_DUPFD_CLOEXEC, 3), S_ISSOCK(info.st_mode) ? Kind::socket : Kind::plain};
}

bool same_open_file(int a, int b) {
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Until `fd` takes more (true), or the end's wait is over (false). A stop signal
// that comes meanwhile starts the end's wait.
bool wait_for_room(int fd) {
    for (;;) {
        const int64_t until = end_waits_at.load();
        int timeout_ms = -1;
        if (until != 0) {
            const int64_t left = until - now_ns();
            if (left <= 0) return false;
            timeout_ms = static_cast<int>((left + 999'999) / 1'000'000);
        }
        pollfd waits[] = {{fd, POLLOUT, 0}, {stop_wake_fd(), POLLIN, 0}};
        const nfds_t count = until == 0 && waits[1].fd >= 0 ? 2 : 1;
        if (poll(waits, count, timeout_ms) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 2 && waits[1].revents != 0) end_console_waits();
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        if (waits[0].revents & POLLOUT) return true;
    }
}

}  // namespace

void keep_console_streams() {
    kept[0] = keep(STDOUT_FILENO);
    kept[1] = keep(STDERR_FILENO);
    same_file = same_open_file(STDOUT_FILENO, STDERR_FILENO);
}

void write_console(ConsoleStream stream, std::string_view text) {
    const Kept& k = kept[stream == ConsoleStream::output ? 0 : 1];
    const int fd = k.fd >= 0 ? k.fd : (stream == ConsoleStream::output ? STDOUT_FILENO : STDERR_FILENO);
    while (!text.empty()) {
        size_t piece = text.size();
        if (k.kind == Kind::shared) {
            if (!wait_for_room(fd)) return;
            piece = std::min<size_t>(piece, PIPE_BUF);
        }
        const ssize_t n = k.kind == Kind::socket ? send(fd, text.data(), piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                                                 : write(fd, text.data(), piece);
        if (n > 0) {
            text.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_room(fd)) return;
        } else {
            return;  // the console is gone: the rest is dropped
        }
    }
}

void end_console_waits() {
    int64_t none = 0;
    (void)end_waits_at.compare_exchange_strong(none, now_ns() + console_end_wait.count() * 1'000'000);
}

bool console_streams_shared() { return same_file; }
