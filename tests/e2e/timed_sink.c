/* An ALSA output device with no hardware behind it that plays at the pace of
 * the monotonic clock, as a sound card does at its own: what a program writes
 * waits in the device's buffer and leaves it one frame every 1/rate seconds from
 * the moment the stream starts. Tests and benchmarks point the program's ALSA
 * device at it (an asoundrc in a private HOME) and read its log.
 *
 *     pcm_type.vexmoor_timed { lib "/path/to/libvexmoor_timed_sink.so" }
 *     pcm.!default { type plug slave.pcm "timed" }
 *     pcm.timed { type vexmoor_timed log "/path/to/log" }
 *
 * An optional field "level N" sets the loudness (of the absolute sample value)
 * above which a frame is not silent: 64 unless set.
 *
 * Signed 16-bit interleaved frames only; the plug in front converts whatever
 * the program asks for. The log holds one line an event, times in nanoseconds of
 * CLOCK_MONOTONIC (Python's time.monotonic_ns reads the same clock):
 *     params RATE CHANNELS PERIOD_FRAMES BUFFER_FRAMES   the program's setting
 *     prepare RUN                       a new run of the stream, frames from 0
 *     start RUN NS                      frame 0 of the run plays at NS
 *     onset RUN FRAME                   a frame that is not silent after at least
 *                                       50 ms of silent ones (frame FRAME of the
 *                                       run plays at its start + FRAME / RATE)
 *     xrun RUN NS                       the device ran out of frames at NS
 * An underrun is found when the program next asks where the device is: the
 * stream then stops (the program sees -EPIPE) until it prepares it again.
 * The poll descriptor is a timer that fires when a period fits in the buffer,
 * as a card's period interrupt would, so a program that waits in poll or in a
 * blocking write sleeps meanwhile.
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

enum { DEFAULT_SILENT_LEVEL = 64 };

struct timed_sink {
    snd_pcm_ioplug_t io;
    FILE *log;
    long silent_level;
    int running;
    uint64_t run;
    uint64_t start_ns;
    uint64_t written;      /* frames taken since the run was prepared */
    uint64_t quiet_frames; /* silent frames in a row, up to the last taken */
};

static uint64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void log_line(struct timed_sink *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void log_line(struct timed_sink *s, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(s->log, format, args);
    va_end(args);
    fputc('\n', s->log);
    fflush(s->log);
}

/* Frames played since the start; past the last one written the device has run dry. */
static uint64_t played(const struct timed_sink *s, uint64_t at_ns) {
    if (!s->running) return 0;
    const uint64_t elapsed = at_ns - s->start_ns;
    return elapsed / 1000000000u * s->io.rate + elapsed % 1000000000u * s->io.rate / 1000000000u;
}

/* When frame `frame` of the run plays. */
static uint64_t frame_ns(const struct timed_sink *s, uint64_t frame) {
    return s->start_ns + frame / s->io.rate * 1000000000u + frame % s->io.rate * 1000000000u / s->io.rate;
}

/* Whether a period fits in the buffer now. */
static int period_fits(const struct timed_sink *s, uint64_t at_ns) {
    const uint64_t position = played(s, at_ns);
    const uint64_t queued = position >= s->written ? 0 : s->written - position;
    return queued + s->io.period_size <= s->io.buffer_size;
}

/* The poll descriptor readable from the moment a period fits: at once if it
 * does now, when enough frames have played if the stream runs, and not before
 * the stream is started again if it does not. */
static void arm_poll_timer(struct timed_sink *s) {
    struct itimerspec when = {{0, 0}, {0, 0}}; /* disarmed */
    if (period_fits(s, now_ns())) {
        when.it_value.tv_nsec = 1; /* long past: readable at once */
    } else if (s->running) {
        const uint64_t at = frame_ns(s, s->written + s->io.period_size - s->io.buffer_size);
        when.it_value.tv_sec = (time_t)(at / 1000000000u);
        when.it_value.tv_nsec = (long)(at % 1000000000u);
    }
    timerfd_settime(s->io.poll_fd, TFD_TIMER_ABSTIME, &when, NULL);
}

static int sink_start(snd_pcm_ioplug_t *io) {
    struct timed_sink *s = io->private_data;
    s->start_ns = now_ns();
    s->running = 1;
    log_line(s, "start %llu %llu", (unsigned long long)s->run, (unsigned long long)s->start_ns);
    arm_poll_timer(s);
    return 0;
}

static int sink_stop(snd_pcm_ioplug_t *io) {
    struct timed_sink *s = io->private_data;
    s->running = 0;
    arm_poll_timer(s);
    return 0;
}

static snd_pcm_sframes_t sink_pointer(snd_pcm_ioplug_t *io) {
    struct timed_sink *s = io->private_data;
    const uint64_t t = now_ns();
    const uint64_t position = played(s, t);
    if (s->running && position > s->written) {
        log_line(s, "xrun %llu %llu", (unsigned long long)s->run, (unsigned long long)frame_ns(s, s->written));
        s->running = 0;
        arm_poll_timer(s);
        return -EPIPE;
    }
    return (snd_pcm_sframes_t)position;
}

static snd_pcm_sframes_t sink_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    struct timed_sink *s = io->private_data;
    const uint64_t quiet_needed = io->rate / 20;
    const unsigned channels = io->channels;
    const int16_t *frames =
        (const int16_t *)((const char *)areas[0].addr + (areas[0].first + offset * areas[0].step) / 8);
    for (snd_pcm_uframes_t f = 0; f < size; ++f) {
        int loud = 0;
        for (unsigned c = 0; c < channels; ++c)
            if (abs(frames[f * channels + c]) > s->silent_level) loud = 1;
        if (!loud) {
            ++s->quiet_frames;
            continue;
        }
        if (s->quiet_frames >= quiet_needed)
            log_line(s, "onset %llu %llu", (unsigned long long)s->run, (unsigned long long)(s->written + f));
        s->quiet_frames = 0;
    }
    s->written += size;
    arm_poll_timer(s);
    return (snd_pcm_sframes_t)size;
}

static int sink_prepare(snd_pcm_ioplug_t *io) {
    struct timed_sink *s = io->private_data;
    s->running = 0;
    s->written = 0;
    s->quiet_frames = UINT64_MAX / 2;
    ++s->run;
    log_line(s, "prepare %llu", (unsigned long long)s->run);
    arm_poll_timer(s);
    return 0;
}

static int sink_hw_params(snd_pcm_ioplug_t *io, snd_pcm_hw_params_t *params) {
    struct timed_sink *s = io->private_data;
    snd_pcm_uframes_t period = 0, buffer = 0;
    unsigned rate = 0, channels = 0;
    snd_pcm_hw_params_get_period_size(params, &period, NULL);
    snd_pcm_hw_params_get_buffer_size(params, &buffer);
    snd_pcm_hw_params_get_rate(params, &rate, NULL);
    snd_pcm_hw_params_get_channels(params, &channels);
    log_line(s, "params %u %u %lu %lu", rate, channels, (unsigned long)period, (unsigned long)buffer);
    return 0;
}

/* What poll reports comes from here: POLLOUT once a period fits in the
 * buffer. The timer is set again for the next time one does. */
static int sink_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds,
                             unsigned short *revents) {
    (void)pfd;
    (void)nfds;
    struct timed_sink *s = io->private_data;
    *revents = period_fits(s, now_ns()) ? POLLOUT : 0;
    arm_poll_timer(s);
    return 0;
}

static int sink_close(snd_pcm_ioplug_t *io) {
    struct timed_sink *s = io->private_data;
    if (s->log) fclose(s->log);
    if (io->poll_fd >= 0) close(io->poll_fd);
    free(s);
    return 0;
}

static const snd_pcm_ioplug_callback_t sink_callbacks = {
    .start = sink_start,
    .stop = sink_stop,
    .pointer = sink_pointer,
    .transfer = sink_transfer,
    .close = sink_close,
    .hw_params = sink_hw_params,
    .prepare = sink_prepare,
    .poll_revents = sink_poll_revents,
};

static int set_constraints(snd_pcm_ioplug_t *io) {
    static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
    int err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, accesses)) < 0) return err;
    if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0) return err;
    if ((err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0) return err;
    if ((err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) < 0) return err;
    if ((err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0) return err;
    if ((err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024)) < 0) return err;
    return snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 4 << 20);
}

SND_PCM_PLUGIN_DEFINE_FUNC(vexmoor_timed) {
    (void)root;
    const char *log_path = NULL;
    long silent_level = DEFAULT_SILENT_LEVEL;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0) continue;
        if (strcmp(id, "log") == 0 && snd_config_get_string(n, &log_path) >= 0) continue;
        if (strcmp(id, "level") == 0 && snd_config_get_integer(n, &silent_level) >= 0) continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (log_path == NULL) {
        SNDERR("log is not set");
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;

    struct timed_sink *s = calloc(1, sizeof *s);
    if (s == NULL) return -ENOMEM;
    s->log = fopen(log_path, "a");
    s->silent_level = silent_level;
    s->io.poll_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (s->log == NULL || s->io.poll_fd < 0) {
        const int err = -errno;
        if (s->log) fclose(s->log);
        if (s->io.poll_fd >= 0) close(s->io.poll_fd);
        free(s);
        return err;
    }
    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "Vexmoor timed sink";
    s->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    s->io.poll_events = POLLIN; /* the timer's; told to the program as POLLOUT */
    s->io.mmap_rw = 0;
    s->io.callback = &sink_callbacks;
    s->io.private_data = s;

    int err = snd_pcm_ioplug_create(&s->io, name, stream, mode);
    if (err < 0) {
        fclose(s->log);
        close(s->io.poll_fd);
        free(s);
        return err;
    }
    if ((err = set_constraints(&s->io)) < 0) {
        snd_pcm_ioplug_delete(&s->io);
        return err;
    }
    *pcmp = s->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(vexmoor_timed);
