/* Preloaded into the program by the sound benchmark: every call of the library's
 * play_sample is written to the file that VEXMOOR_SAMPLE_STAMPS names, as a line
 * "play NS" (NS in nanoseconds of CLOCK_MONOTONIC), before the library's own
 * play_sample runs. The program starts its samples inside the OUT instruction
 * that writes the sound port, so the line's time is the port write's.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

struct SAMPLE;
typedef int (*play_sample_fn)(const struct SAMPLE *, int, int, int, int);

static play_sample_fn library_play_sample;
static int stamps_fd = -1;

__attribute__((constructor)) static void open_stamps(void) {
    library_play_sample = (play_sample_fn)dlsym(RTLD_NEXT, "play_sample");
    const char *path = getenv("VEXMOOR_SAMPLE_STAMPS");
    if (path != NULL) stamps_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

int play_sample(const struct SAMPLE *spl, int vol, int pan, int freq, int loop) {
    if (stamps_fd >= 0) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        char line[48];
        const int n = snprintf(line, sizeof line, "play %lld\n",
                               (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        if (write(stamps_fd, line, (size_t)n) != n) {
            /* A lost stamp shows as a missing event in the benchmark. */
        }
    }
    return library_play_sample != NULL ? library_play_sample(spl, vol, pan, freq, loop) : -1;
}
