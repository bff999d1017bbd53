// Keys straight from the X server, through a connection of our own.
//
// What it offers
//   start_x_key_events  opens our own connection to the library's X display, takes
//                       the library's key map (X keycode -> scancode), selects key
//                       presses, releases and focus changes on the game's windows,
//                       detaches the library's keyboard callback and starts a thread
//                       that blocks on the connection. Each key event goes at once
//                       to keyboard_event (keyboard_input.h), the same controls,
//                       host keys and map as the library's callback fed, and asks
//                       for a look of the host (request_host_look), so that a game
//                       that polls its inputs sees the key at once even when the
//                       run loop sleeps between ticks. A focus loss lets go of
//                       every held key. False, with the library's callback left in
//                       place, when no connection can be had.
//   follow_screen_mode  after each screen mode is set: the windows selected again,
//                       the keyboard grab the library takes in fullscreen taken over
//                       by our connection (a grab sends every key to one client),
//                       and every held key let go of, as the library does.
//   stop_x_key_events   ends the thread, joins it, puts the library's callback back
//                       and closes the connection, unless the X server has gone.
//
// Who calls it, on which thread
//   The play phase starts and stops it on the emulation thread, after open_display.
//   follow_screen_mode runs on the thread that owns the display (the presenter).
//   keyboard_event and the key-state probe run on our thread only. When the X
//   server closes the connection the thread ends without calling Xlib again.
#pragma once

bool start_x_key_events();
void follow_screen_mode();
void stop_x_key_events();
