/*
 * Replays a journal and writes it out as a video, one picture and one matching slice of sound per
 * frame. The board's sound hooks are replaced for the run: the observer queues starts and stops
 * with their instruction counts, and the callback at a frame's end mixes that frame's slice around
 * them and passes picture and sound to the encoders. The callbacks find their state through one
 * file-level pointer, so only one render can run at a time.
 */
#include "shell/video/replay_video.h"

#include <allegro.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "board/board_hooks.h"
#include "board/picture.h"
#include "board/sound_triggers.h"
#include "cpu/cpu.h"
#include "shell/replay/replay_report.h"
#include "shell/replay/replay_request.h"
#include "shell/startup/console_streams.h"
#include "shell/video/effects_mixer.h"

namespace {

constexpr double ticks_per_second = 120.0;
constexpr std::chrono::milliseconds progress_interval{200};

struct SoundEvent {
    uint64_t count;
    uint8_t sample;
    bool start;
    uint8_t volume;
    bool loop;
};

struct Render {
    VideoFile* file = nullptr;
    // Its rate stays at the mixer's default of 48000, which has to equal video_sound_rate or the
    // effects change pitch.
    EffectsMixer mixer;
    std::vector<uint64_t> tick_counts;  // every tick's count, in order; [0] = 0 for power-on
    std::vector<SoundEvent> pending;    // since the last frame's end
    std::vector<float> sound;           // one frame's sound track
    uint32_t frames_total = 0;
    bool failed = false;
    std::string error;
    bool progress = false;
    std::chrono::steady_clock::time_point last_progress;
};
Render* render = nullptr;

void observe(uint8_t sample, bool start, uint8_t volume, bool loop) {
    render->pending.push_back({cpu_instruction_count(), sample, start, volume, loop});
}

// The library plays nothing while the video is made: the mixer makes its sound.
void silent_start(SAMPLE*, int, int, int, int) {}
void silent_stop(SAMPLE*) {}

// Where in the track, in frames of sound from the start, an event at `count`
// lies: its place between the two ticks around it, as a fraction of the tick.
size_t sound_frame_of(const Render& r, uint32_t frame, uint64_t count) {
    // Ticks and frames both count from 1. With two ticks to a frame, frame 3 covers ticks 5 and 6,
    // so k starts at 5 and tick_counts[4] is the instant the frame began.
    const size_t last = size_t{frame} * journal_ticks_per_frame;  // the tick ending this frame
    size_t k = last - journal_ticks_per_frame + 1;                 // its first tick
    while (k < last && count > r.tick_counts[k]) ++k;
    const uint64_t from = r.tick_counts[k - 1], to = r.tick_counts[k];
    // An event at 1500 between tick 4 at 1000 and tick 5 at 3000 gives 0.25, so 4.25 ticks, or
    // sound frame 1700. The inner min keeps the unsigned difference from wrapping, and ticks with
    // equal counts give 0 instead of a division by zero.
    const double within = to > from ? static_cast<double>(count - std::min(count, from)) / static_cast<double>(to - from) : 0;
    const double seconds = (static_cast<double>(k - 1) + std::min(within, 1.0)) / ticks_per_second;
    return static_cast<size_t>(std::llround(seconds * video_sound_rate));
}

void show_progress(Render& r, uint32_t frame, bool done) {
    if (!r.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (!done && now - r.last_progress < progress_interval) return;
    r.last_progress = now;
    const uint32_t percent = r.frames_total ? frame * 100 / r.frames_total : 100;
    write_console(ConsoleStream::errors, "\rrendering the video: frame " + std::to_string(frame) + " of " +
                                             std::to_string(r.frames_total) + " (" + std::to_string(percent) + "%)" +
                                             (done ? "\n" : ""));
}

void frame_ended(const ReplayPlayback& playback, const PlaybackTick&) {
    Render& r = *render;
    if (r.failed) return;
    const uint32_t frame = playback.frames;
    const size_t first = size_t{frame - 1} * video_sound_frames_per_picture;
    std::fill(r.sound.begin(), r.sound.end(), 0.0f);
    size_t at = 0;
    for (const SoundEvent& e : r.pending) {
        // The place becomes an offset into this slice. Rounding can push an event to the very end,
        // offset 800; it is then heard from the first sound of the next frame.
        const size_t place = std::clamp(sound_frame_of(r, frame, e.count), first, first + r.sound.size()) - first;
        // The sound before an event is mixed before the event is applied, so that a start or stop
        // acts from its own offset on.
        if (place > at) r.mixer.mix(std::span(r.sound).subspan(at, place - at));
        at = std::max(at, place);
        if (e.start) r.mixer.start(e.sample, e.volume, e.loop);
        else r.mixer.stop(e.sample);
    }
    r.pending.clear();
    if (at < r.sound.size()) r.mixer.mix(std::span(r.sound).subspan(at));
    if (!add_video_frame(*r.file, picture, r.error) || !add_sound(*r.file, r.sound, r.error)) {
        r.failed = true;
        request_stop();
        return;
    }
    show_progress(r, frame, false);
}

}  // namespace

VideoOutcome render_replay_video(const Replay& replay, const std::string& path, const VideoSettings& settings) {
    VideoOutcome outcome;
    Render r;
    VideoFileHandle file = open_video_file(path, settings, outcome.error);
    if (!file) return outcome;
    r.file = file.get();
    r.frames_total = replay.frames;
    r.sound.resize(video_sound_frames_per_picture);
    r.tick_counts.push_back(0);
    for (const JournalEvent& e : replay.journal)
        if (e.kind == JournalKind::tick) r.tick_counts.push_back(e.count);
    if (sample_bank != nullptr)
        for (size_t k = 0; k < r.mixer.samples.size(); ++k)
            if (const auto* s = static_cast<const SAMPLE*>(sample_bank[k].dat)) r.mixer.samples[k] = mixer_sample_of(*s);
    r.progress = isatty(STDERR_FILENO) != 0;
    r.last_progress = std::chrono::steady_clock::now();
    // The observer and the frame callback dereference this pointer unchecked, so it is set before
    // the hooks go in and cleared after they are restored.
    render = &r;

    const auto own_start = sound_start;
    const auto own_stop = sound_stop;
    const auto own_observer = sound_observer;
    sound_start = silent_start;
    sound_stop = silent_stop;
    sound_observer = observe;
    ReplayOutcome run = run_replay(replay, frame_ended);
    sound_start = own_start;
    sound_stop = own_stop;
    sound_observer = own_observer;
    render = nullptr;

    if (r.failed) {
        outcome.error = r.error;
        return outcome;
    }
    show_progress(r, run.frames, true);
    // The run is handed out only once the file is complete, because an empty run is how the caller
    // recognises failure.
    if (!finish_video_file(std::move(file), outcome.error)) return outcome;
    outcome.run = run;
    return outcome;
}

int render_requested_video() {
    const VideoSettings settings{replay_request.video_scale, replay_request.video_lossless};
    const std::string path = replay_request.video_file.string();
    const VideoOutcome made = render_replay_video(replay_request.replay, path, settings);
    if (!made.run) {
        write_console(ConsoleStream::errors, "vexmoor: " + path + ": " + made.error + "\n");
        return 1;
    }
    if (made.run->diverged_at) say_replay_diverges(*made.run->diverged_at);
    write_console(ConsoleStream::output, path + ": " + outcome_lines(*made.run)[0] + "\n");
    return made.run->diverged_at ? 3 : 0;
}
