/* Preloaded into the program by the ending tests so that a save stays under way
 * long enough to be caught: every fsync of a regular file first sleeps
 * VEXMOOR_FSYNC_DELAY_MS milliseconds, then does its work. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

int fsync(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    const char* delay = getenv("VEXMOOR_FSYNC_DELAY_MS");
    struct stat info;
    if (delay != NULL && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const long ms = atol(delay);
        const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    return real(fd);
}
