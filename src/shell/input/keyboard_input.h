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
// at the keys. The program's own keys are acted on by the emulation thread at the
// host's next look or tick.
#pragma once

#include <cstdint>

// Installs the callback that fills the keyboard's set of controls. Needs the
// library's keyboard.
void install_keyboard_controls();

// The callback itself: a scancode, with bit 7 set for a release.
void keyboard_event(int scancode);
// A release of every key keyboard_event has down, as at a focus loss. The input
// thread.
void release_all_keys();

enum class HostKey : uint8_t {
    screen_mode,   // Alt+Enter, F11
    save_state,    // F5
    next_slot,     // F6
    load_state,    // F7
    screenshot,    // F12
    rewind,        // Backspace, acts while held
    fast_forward,  // Tab, acts while held
};

// Whether a key (a scancode) is down on the keyboard itself, which the library's own
// key state need not say: it lets go of every key when the window changes mode. A
// switch key (F11, Enter) let go of while still down is held through the switch,
// and its presses, the X server's repeats, ask for nothing until its release. The
// callback asks the X server (x_key_down, or our own connection's probe while it
// reads the keys); tests put their own probe in its place.
using KeyStateProbe = bool (*)(int scancode);
void set_key_state_probe(KeyStateProbe probe);

// True once for each press since the last take: a key held down and repeating
// counts once. Taken on the emulation thread.
bool take_host_key_press(HostKey which);
// Whether the key is down now.
bool host_key_held(HostKey which);
