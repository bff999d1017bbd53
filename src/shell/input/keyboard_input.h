// The keyboard: the board's controls from the PC keys (3 coin, 1 / 2 start, Left /
// Right move, either Ctrl fires, T tilts, Esc quits, F1 pauses, F2 resumes), and
// the keys the program acts on itself (host_keys.h: Alt+Enter and F11 the other
// screen mode, F5 / F7 / F6 save, load, next slot, F12 a screenshot, Backspace
// rewinds and Tab fast-forwards while held), none of which reaches the game.
//
// keyboard_event takes every press and release on one input thread: our own X
// connection's (x_key_events.h), or, where that cannot be had, the library's, as
// its low-level keyboard callback; so no tap is lost between two looks at the keys.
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
