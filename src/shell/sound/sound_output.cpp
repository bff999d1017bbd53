#include "shell/sound/sound_output.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "shell/sdl/sdl_subsystems.h"

namespace {

constexpr int channels = 2;  // the mixer's stereo output (its mono output overruns its buffer)
constexpr int bytes_per_frame = channels * 2;

SDL_AudioDeviceID device = 0;
int device_frames = 0;
int device_bytes = 0;  // one buffer of the device's: what each fill_buffer mixes
char description[128] = "";

// The kernel's sched_attr (sched_setattr(2)); glibc has no wrapper for it.
struct SchedAttr {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
};

// The audio thread works for a few microseconds a buffer and must then run at
// once, even where every core is busy and it may not be given a higher priority
// (an ordinary user's thread without rtkit stays at nice 0). A short time slice
// does that on a kernel that schedules by earliest deadline (Linux 6.12 on): the
// thread's deadline comes before a busy loop's, so a wake-up preempts it. Its
// nice value is kept; a thread that runs in a real-time class is left as it is;
// an older kernel ignores the slice.
constexpr uint64_t audio_slice_ns = 100'000;  // the least the kernel takes

void shorten_time_slice() {
    if (sched_getscheduler(0) != SCHED_OTHER) return;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);  // this thread's
    if (errno != 0) return;
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_OTHER;
    attr.sched_nice = nice;
    attr.sched_runtime = audio_slice_ns;
    (void)syscall(SYS_sched_setattr, 0, &attr, 0);
}

// Runs on SDL's audio thread, which holds the device's lock meanwhile: every
// buffer the device asks for is mixed from the voices playing now.
void fill_buffer(void*, Uint8* stream, int length) {
    static thread_local bool slice_shortened = false;
    if (!slice_shortened) {
        slice_shortened = true;
        shorten_time_slice();
    }
    if (length == device_bytes)
        _mix_some_samples(reinterpret_cast<uintptr_t>(stream), 0, TRUE);  // signed 16-bit, as opened
    else
        std::memset(stream, 0, static_cast<size_t>(length));
}

// The library's voice calls change what fill_buffer reads, and the mixer locks
// only its own mixing: each one runs under the device's lock.
class DeviceLock {
public:
    DeviceLock() { SDL_LockAudioDevice(device); }
    ~DeviceLock() { SDL_UnlockAudioDevice(device); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

template <auto call>
struct Locked;
template <typename Result, typename... Args, Result (*call)(Args...)>
struct Locked<call> {
    static Result run(Args... args) {
        const DeviceLock lock;
        return call(args...);
    }
};

// What alsa-lib says on standard error (an underrun recovered, a device not
// found) is not the player's business and would land over the game.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void fail(const char* why) {
    std::snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "%s", why);
}

int detect(int input) { return input ? FALSE : TRUE; }

int init(int input, int voices);
void exit_driver(int input);
int buffer_size() { return device_frames; }

DIGI_DRIVER driver = {
    .id = AL_ID('V', 'X', 'S', 'D'),
    .name = empty_string,
    .desc = empty_string,
    .ascii_name = "SDL audio",
    .voices = 0,
    .basevoice = 0,
    .max_voices = MIXER_MAX_SFX,
    .def_voices = MIXER_DEF_SFX,
    .detect = detect,
    .init = init,
    .exit = exit_driver,
    .set_mixer_volume = nullptr,
    .get_mixer_volume = nullptr,
    .lock_voice = nullptr,
    .unlock_voice = nullptr,
    .buffer_size = buffer_size,
    .init_voice = Locked<_mixer_init_voice>::run,
    .release_voice = Locked<_mixer_release_voice>::run,
    .start_voice = Locked<_mixer_start_voice>::run,
    .stop_voice = Locked<_mixer_stop_voice>::run,
    .loop_voice = Locked<_mixer_loop_voice>::run,
    .get_position = Locked<_mixer_get_position>::run,
    .set_position = Locked<_mixer_set_position>::run,
    .get_volume = Locked<_mixer_get_volume>::run,
    .set_volume = Locked<_mixer_set_volume>::run,
    .ramp_volume = Locked<_mixer_ramp_volume>::run,
    .stop_volume_ramp = Locked<_mixer_stop_volume_ramp>::run,
    .get_frequency = Locked<_mixer_get_frequency>::run,
    .set_frequency = Locked<_mixer_set_frequency>::run,
    .sweep_frequency = Locked<_mixer_sweep_frequency>::run,
    .stop_frequency_sweep = Locked<_mixer_stop_frequency_sweep>::run,
    .get_pan = Locked<_mixer_get_pan>::run,
    .set_pan = Locked<_mixer_set_pan>::run,
    .sweep_pan = Locked<_mixer_sweep_pan>::run,
    .stop_pan_sweep = Locked<_mixer_stop_pan_sweep>::run,
    .set_echo = Locked<_mixer_set_echo>::run,
    .set_tremolo = Locked<_mixer_set_tremolo>::run,
    .set_vibrato = Locked<_mixer_set_vibrato>::run,
    .rec_cap_bits = 0,
    .rec_cap_stereo = 0,
    .rec_cap_rate = nullptr,
    .rec_cap_parm = nullptr,
    .rec_source = nullptr,
    .rec_start = nullptr,
    .rec_stop = nullptr,
    .rec_read = nullptr,
};

// The device is opened paused, so that the mixer can be started at the size of
// buffer it really got before the first call. It is asked for the mixer's rate
// (sound_output.h says why); a device that plays at another is converted to by
// the sound server, ALSA's plug or SDL itself.
int init(int input, int voices) {
    if (input) return -1;
    snd_lib_error_set_handler(quiet_alsa);
    if (!open_sdl_subsystems(SDL_INIT_AUDIO)) {
        fail(SDL_GetError());
        return -1;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sound_mix_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = channels;
    wanted.samples = sound_buffer_frames;
    wanted.callback = fill_buffer;
    SDL_AudioSpec got{};
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        fail(SDL_GetError());
        close_sdl_subsystems(SDL_INIT_AUDIO);
        return -1;
    }
    device_frames = got.samples;
    device_bytes = static_cast<int>(got.samples) * bytes_per_frame;
    driver.voices = voices;
    if (_mixer_init(got.samples * channels, got.freq, TRUE, TRUE, &driver.voices) != 0) {
        fail("the mixer could not be started");
        SDL_CloseAudioDevice(device);
        device = 0;
        close_sdl_subsystems(SDL_INIT_AUDIO);
        return -1;
    }
    std::snprintf(description, sizeof description, "SDL audio (%s), %d Hz, %d frames a buffer",
                  SDL_GetCurrentAudioDriver(), got.freq, static_cast<int>(got.samples));
    driver.desc = description;
    SDL_PauseAudioDevice(device, 0);
    return 0;
}

// Closing the device ends SDL's audio thread before the mixer's buffer goes.
void exit_driver(int input) {
    if (input) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    _mixer_exit();
    close_sdl_subsystems(SDL_INIT_AUDIO);
}

}  // namespace

int sound_output_id() { return driver.id; }

void register_sound_output() { _unix_register_digi_driver(driver.id, &driver, TRUE, TRUE); }
