// Keys straight from the X server, through a connection of our own: a source of the
// host's events (host_events.h) in place of the library's keyboard callback while it
// is read. Each key event goes at once to keyboard_event (keyboard_input.h), with
// the library's key map, and a key that goes down or up raises the host's input
// request (pending_input, cpu.h), so that a game that polls its inputs sees the key
// at once even when the run loop sleeps; a held key's repeat asks for none. A focus
// loss lets go of every held key.
//
// Who calls it, on which thread
//   The play phase starts it on the emulation thread before open_display (so it
//   follows the window from its first map) and stops it there. The display's
//   screen-mode listener reselects the windows and takes over the fullscreen grab,
//   on the presenter. The events run on the host's events' thread, which meets a
//   connection the server closed as a lost display (lost_display.h).
#pragma once

// Opens the connection, takes the library's key map (X keycode -> scancode),
// selects key presses, releases and focus changes on the game's windows, detaches
// the library's keyboard callback and adds the connection to the host's events.
// False, with the library's callback left in place, when no connection can be had.
bool start_x_key_events();
// Takes the connection out of the host's events, puts the library's callback back
// and closes the connection, unless the X server has gone.
void stop_x_key_events();
