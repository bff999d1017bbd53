// The keyboard: the board's controls from the PC keys, and the keys the program
// acts on itself.
//
//   3 coin, 1 / 2 start, Left / Right move, either Ctrl fires, T tilts,
//   Esc quits, F1 pauses, F2 resumes; Alt+Enter and F11 ask for the other screen
//   mode (window or fullscreen), and reach the game as nothing.
//
// The library calls our low-level keyboard callback on its input thread for every
// press and release, so no tap is lost between two looks at the keys.
#pragma once

#include <atomic>

// Installs the callback that fills the keyboard's set of controls. Needs the
// library's keyboard.
void install_keyboard_controls();

// Set by Alt+Enter or F11 (on the library's input thread); taken by the emulation
// thread, which switches the screen.
extern std::atomic<bool> screen_mode_switch_requested;

// The callback itself: a scancode, with bit 7 set for a release.
void keyboard_event(int scancode);
