// Keys straight from the X server, through a connection of our own.
//
// What it offers
//   A connection of our own to the library's X display and a thread that blocks on
//   it, in place of the library's keyboard callback while it runs (each call
//   below). Each key event goes at once to keyboard_event (keyboard_input.h), the
//   same controls, host keys and map as the library's callback fed, and a key that
//   goes down or up raises the host's input request (pending_input, cpu.h), so that a game
//   that polls its inputs sees the key at once even when the run loop sleeps
//   between ticks; a repeat of a held key asks for none. A focus loss lets go of
//   every held key.
//
// Who calls it, on which thread
//   The play phase starts and stops it on the emulation thread, after open_display.
//   After each screen mode is set, the display's screen-mode listener reselects
//   the windows and takes over the fullscreen keyboard grab, on the thread that
//   owns the display (the presenter).
//   keyboard_event and the key-state probe run on our thread only. When the X
//   server closes the connection the thread meets the lost display there
//   (display_loss.h), without calling Xlib again.
#pragma once

// Opens the connection, takes the library's key map (X keycode -> scancode),
// selects key presses, releases and focus changes on the game's windows, detaches
// the library's keyboard callback and starts the thread. False, with the library's
// callback left in place, when no connection can be had.
bool start_x_key_events();
// Ends the thread, joins it, puts the library's callback back and closes the
// connection, unless the X server has gone.
void stop_x_key_events();
