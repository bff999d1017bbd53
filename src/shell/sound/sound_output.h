// The game's sound, mixed when the output device asks for it: a digital sound
// driver of our own for the library, whose voices are the library's mixer and
// whose output is SDL's audio (PipeWire, PulseAudio or ALSA; SDL_AUDIODRIVER picks).
//
// register_sound_output, once on the main thread after allegro_init and before
// install_sound, puts it first among the drivers DIGI_AUTODETECT tries; it takes
// every call, so none is tried after it (digi_card naming another still picks
// that one). Its init, inside install_sound, opens SDL's default output and
// starts the mixer; SDL's audio thread then mixes each buffer. No device:
// install_sound fails, SDL's reason in allegro_error. The voice calls (play_sample,
// stop_sample, on the emulation thread) take the device's lock, which SDL holds
// while it mixes.
#pragma once

// The mixer's rate, which the device is asked for. The library's mixer steps
// through a sample in 256ths of a frame, rounded down: at 44100 Hz the rates that
// sample sets come at (11025, 22050, 44100 Hz) step exactly, as with the library's
// own driver; at 48000 Hz they would play up to 1.4 % slow (a quarter of a
// semitone flat at 11025 Hz).
inline constexpr int sound_mix_rate = 44100;

// Frames in each buffer the device asks for (2.9 ms at 44100 Hz): the latency and
// the cost of each size are in docs/design-notes.md (Sound and samples).
inline constexpr int sound_buffer_frames = 128;

// The driver's id, which a player's allegro.cfg may name as digi_card.
int sound_output_id();

void register_sound_output();
