/* Preloaded into the program by the ending tests so that the wait for its keys
 * fails, as a poll that runs out of memory does: every poll() that waits on a
 * socket (the X connection) together with an eventfd (what the program polls
 * beside it) returns -1 with ENOMEM. Xlib's own waits, on the socket alone, and
 * every other poll go to the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int is_eventfd(int fd) {
    char path[64], target[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0)
        return 0;
    target[n] = '\0';
    return strcmp(target, "anon_inode:[eventfd]") == 0;
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
    int socket = 0, event = 0;
    for (nfds_t k = 0; k < count; ++k) {
        struct stat info;
        if (fds[k].fd >= 0 && fstat(fds[k].fd, &info) == 0 && S_ISSOCK(info.st_mode))
            socket = 1;
        else if (fds[k].fd >= 0 && is_eventfd(fds[k].fd))
            event = 1;
    }
    if (socket && event) {
        errno = ENOMEM;
        return -1;
    }
    int (*real)(struct pollfd*, nfds_t, int) = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    return real(fds, count, timeout);
}
