// The library's own ALSA driver's sound buffer, for a player whose digi_card names
// that driver (the program's sound otherwise goes through shell/sound/sound_output.h).
//
// What it offers
//   set_sound_buffer   the driver's period ("alsa_fragsize") and count of periods
//                      ("alsa_numfrags") set in the library's configuration
//                      override, which is never written back to a player's
//                      allegro.cfg; a key the player's own configuration sets stays
//                      theirs.
//
// Who calls it, on which thread
//   Once on the main thread, after allegro_init and before install_sound.
#pragma once

// The driver mixes one period on its background thread, which wakes every 10 ms
// and writes at most one period a wake-up: a shorter period runs the device dry,
// and every period beyond two only adds to the wait.
inline constexpr double sound_period_ms = 10.1;
inline constexpr int sound_periods = 3;
// The driver's rate when the player sets no "sound_freq": the period in frames
// follows from it.
inline constexpr int library_sound_rate = 44100;

void set_sound_buffer();
