// The keyboard: the board's controls from the PC keys, and the keys the program
// acts on itself.
//
//   3 coin, 1 / 2 start, Left / Right move, either Ctrl fires, T tilts,
//   Esc quits, F1 pauses, F2 resumes: the board's controls (controls.h).
//   Alt+Enter and F11 ask for the other screen mode (window or fullscreen); F5
//   saves the board's state into the current slot, F7 loads it, F6 steps the slot;
//   F12 saves a screenshot; Backspace rewinds and Tab fast-forwards while held.
//   None of these reaches the game.
//
// keyboard_event takes every press and release on one input thread: our own X
// connection's (x_key_events.h), or, where that cannot be had, the library's, which
// calls it as its low-level keyboard callback. So no tap is lost between two looks
// at the keys. The program's own keys are the keyboard's source of the host keys
// (host_keys.h), acted on by the emulation thread at the host's next look or tick.
#pragma once

#include "shell/input/host_keys.h"

// Installs the callback that fills the keyboard's set of controls. Needs the
// library's keyboard.
void install_keyboard_controls();

// The callback itself: a scancode, with bit 7 set for a release.
void keyboard_event(int scancode);
// A release of every key keyboard_event has down, as at a focus loss. The input
// thread.
void release_all_keys();

// Whether a key (a scancode) is down on the keyboard itself, which the library's own
// key state need not say: it lets go of every key when the window changes mode. A
// switch key (F11, Enter) let go of while still down is held through the switch,
// and its presses, the X server's repeats, ask for nothing until its release. The
// callback asks the X server (x_key_down, or our own connection's probe while it
// reads the keys); tests put their own probe in its place.
using KeyStateProbe = bool (*)(int scancode);
void set_key_state_probe(KeyStateProbe probe);
