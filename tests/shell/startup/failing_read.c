/* Preloaded into the program by the transcript tests to make the reads of one
 * file fail, as a failing disk does: with VEXMOOR_FAIL_READ=NAME in the
 * environment, every read of a descriptor whose file's path ends in NAME fails
 * with EIO. Everything else goes to the C library's own read. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

ssize_t read(int fd, void* into, size_t length) {
    static ssize_t (*real)(int, void*, size_t);
    if (real == NULL)
        real = (ssize_t (*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    const char* name = getenv("VEXMOOR_FAIL_READ");
    if (name != NULL && *name != '\0') {
        char link[64], path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        const size_t want = strlen(name);
        if (n >= 0 && (size_t)n >= want && memcmp(path + n - want, name, want) == 0) {
            errno = EIO;
            return -1;
        }
    }
    return real(fd, into, length);
}
