// The gamepad: the board's controls from the first joystick the library finds.
//
//   the first stick's left / right   move (an analogue stick past the library's
//                                    digital threshold, or a d-pad that the pad
//                                    reports as its first stick)
//   buttons 0-3                      fire
//   button 6 (back / select)         coin
//   button 7 (start)                 one-player start
//
// The keyboard works beside it: a control is held while either holds it.
//
// Who calls it, on which thread
//   start_library installs it once, on the main thread, after the timer. The
//   emulation thread polls it at every call of the host's work (host_work); the
//   library's Linux driver reads the device only when polled, so the joystick
//   state is touched on that thread alone.
#pragma once

// Installs the library's joystick driver. With no joystick device nothing else
// happens and polling costs nothing; nothing is printed either way.
void install_gamepad();

// Reads the pad and sets the gamepad's controls. Does nothing without a pad.
void poll_gamepad();
