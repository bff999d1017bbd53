/* Preloaded into the program by the sound benchmarks: watches the calls of the
 * sound driver's SDL audio callback, from SDL's audio thread.
 *
 * SDL_OpenAudioDevice is wrapped so that the driver's callback runs inside one
 * of ours, which stamps each call on CLOCK_MONOTONIC. A call that starts more
 * than two buffers' time after the one before is late: the thread fell a whole
 * buffer behind the device's pace, more than the device holds beyond the
 * buffer being filled, so the device ran dry or came within a hair of it. When
 * the device is closed, the file that VEXMOOR_CALLBACK_LOG names gets
 *     opened RATE FRAMES                the buffer the driver got
 *     calls N                           callbacks made
 *     mix MEAN_NS MAX_NS                time spent inside the driver's callback
 *     late NS GAP_NS                    one line a late call: when, and the gap
 * VEXMOOR_BENCH_FRAMES, when set, asks SDL for that many frames a buffer in
 * place of the driver's own choice (to compare buffer sizes).
 */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { MAX_LATE = 4096 };

typedef SDL_AudioDeviceID (*open_fn)(const char *, int, const SDL_AudioSpec *, SDL_AudioSpec *, int);
typedef void (*close_fn)(SDL_AudioDeviceID);

static SDL_AudioCallback driver_callback;
static void *driver_data;
static uint64_t buffer_ns;
static int rate, frames;
static uint64_t calls, last_start, mix_total, mix_max;
static uint64_t late_at[MAX_LATE], late_gap[MAX_LATE];
static unsigned late_count;

static uint64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void SDLCALL watched_callback(void *data, Uint8 *stream, int length) {
    (void)data;
    const uint64_t start = now_ns();
    driver_callback(driver_data, stream, length);
    const uint64_t end = now_ns();
    if (calls > 0 && start - last_start > 2 * buffer_ns && late_count < MAX_LATE) {
        late_at[late_count] = start;
        late_gap[late_count] = start - last_start;
        ++late_count;
    }
    ++calls;
    last_start = start;
    mix_total += end - start;
    if (end - start > mix_max) mix_max = end - start;
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char *device, int iscapture, const SDL_AudioSpec *desired,
                                      SDL_AudioSpec *obtained, int allowed_changes) {
    const open_fn library_open = (open_fn)dlsym(RTLD_NEXT, "SDL_OpenAudioDevice");
    SDL_AudioSpec wanted = *desired;
    if (!iscapture && desired->callback != NULL) {
        driver_callback = desired->callback;
        driver_data = desired->userdata;
        wanted.callback = watched_callback;
        wanted.userdata = NULL;
        const char *override = getenv("VEXMOOR_BENCH_FRAMES");
        if (override != NULL) wanted.samples = (Uint16)atoi(override);
    }
    SDL_AudioSpec got;
    const SDL_AudioDeviceID id = library_open(device, iscapture, &wanted, &got, allowed_changes);
    if (obtained != NULL) {
        *obtained = got;
        obtained->callback = desired->callback;
        obtained->userdata = desired->userdata;
    }
    if (id != 0 && !iscapture) {
        rate = got.freq;
        frames = got.samples;
        buffer_ns = (uint64_t)frames * 1000000000u / (uint64_t)rate;
    }
    return id;
}

/* SDL's thread has ended when the library's close returns: the counts are whole. */
void SDL_CloseAudioDevice(SDL_AudioDeviceID id) {
    const close_fn library_close = (close_fn)dlsym(RTLD_NEXT, "SDL_CloseAudioDevice");
    library_close(id);
    const char *path = getenv("VEXMOOR_CALLBACK_LOG");
    FILE *log = path != NULL ? fopen(path, "a") : NULL;
    if (log == NULL) return;
    fprintf(log, "opened %d %d\ncalls %llu\nmix %llu %llu\n", rate, frames, (unsigned long long)calls,
            (unsigned long long)(calls ? mix_total / calls : 0), (unsigned long long)mix_max);
    for (unsigned k = 0; k < late_count; ++k)
        fprintf(log, "late %llu %llu\n", (unsigned long long)late_at[k], (unsigned long long)late_gap[k]);
    fclose(log);
}
