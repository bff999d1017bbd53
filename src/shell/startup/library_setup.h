// Bringing up the Allegro library before the game: system driver, keyboard,
// sound and timer, with the library's habits that do not suit a console program
// turned off; then SDL's game controllers for the pads.
#pragma once

#include <string>
#include <vector>

// allegro_init (the window prepared first, x_window.h), install_keyboard (with the
// callback that feeds keyboard_event wherever our own key connection does not),
// install_sound (only with `with_sound`: our own driver registered first,
// sound_output.h, and the library's ALSA buffer set small for a player who picks
// that driver, sound_buffer.h), install_timer, then the pads (gamepad_input.h,
// opened by SDL on the host's events' thread), in that order. Called on the main
// thread. Without a
// system driver (no X display, or a start that lost a race with another X client)
// the library is started with SYSTEM_NONE instead, so that loading still works, and
// the driver-bound calls are skipped (have_system_driver then says false). A
// keyboard or timer the library refuses ends the program through fatal; the
// sound's and SDL's results only decide whether there is sound or a pad (no sound
// leaves a note, library_notes).
// The signals that the library's start takes over are given back (signals.h).
void start_library(bool with_sound);
// The library's core alone (SYSTEM_NONE), for a run without a window, display or
// sound: loading works, no driver is installed. The signals are given back too.
void start_library_core();

// The failure reasons of the keyboard and the timer.
inline constexpr const char* keyboard_failure_reason = "installing the keyboard failed";
inline constexpr const char* timer_failure_reason = "installing the timer failed";

// Whether start_library found a system driver (the game window needs one).
bool have_system_driver();

// What start_library has to tell the player, a line each, for the console to
// print once the sound's step is done: why the game plays without sound.
const std::vector<std::string>& library_notes();
inline constexpr const char* no_sound_note = "vexmoor: playing without sound: ";
