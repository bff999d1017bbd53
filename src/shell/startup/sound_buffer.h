// The library's own ALSA driver's sound buffer, made small so that an effect is
// heard soon after the port write that starts it. The program's sound goes
// through a driver of its own (shell/sound/sound_output.h), which keeps a buffer
// of its own; the library's driver plays only where a player's digi_card names
// it, and then with this buffer.
//
// The library's ALSA driver mixes one period of sound at a time on its
// background thread, which wakes every 10 ms and writes at most one period a
// wake-up; a period mixed now is written at the next wake-up and then waits in
// the device's buffer behind what is already there. So the period may not be
// shorter than the thread's 10 ms (the device would run dry), and every period
// beyond two only adds to the wait. The driver reads its period ("alsa_fragsize",
// in frames) and its count of periods ("alsa_numfrags") from the library's
// configuration when install_sound starts it: set_sound_buffer sets them there,
// in the configuration's override, which the library keeps in memory and never
// writes back to a player's allegro.cfg.
//
// A key that the player's own configuration sets (allegro.cfg beside the
// program, ~/allegro.cfg, ~/.allegrorc, /etc/allegrorc, ...) is theirs and stays
// as they set it; only the keys they leave out get the values here. The period is
// a length of time, turned into frames at the rate the driver will ask for (the
// player's "sound_freq", or the driver's 44100).
//
// Called once on the main thread, after allegro_init and before install_sound.
#pragma once

inline constexpr double sound_period_ms = 10.1;
inline constexpr int sound_periods = 3;
inline constexpr int library_sound_rate = 44100;  // the driver's rate when none is set

void set_sound_buffer();
