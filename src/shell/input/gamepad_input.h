// The gamepads: every pad SDL2's game controllers offer (SDL's database, and the
// player's mappings in SDL_GAMECONTROLLERCONFIG or SDL_GAMECONTROLLERCONFIG_FILE),
// each adding its controls and host keys to the gamepad's sets as the keys do
// (pad_layout.h); a pad SDL cannot map is read as a plain joystick. Pads come and
// go: "pad connected: NAME" / "pad removed" on screen, and a pad pulled out lets
// go of exactly what it held.
//
// Who calls it, on which thread
//   start_library calls start_gamepads once, on the main thread. The pads are then
//   sources of the host's events (host_events.h): a timer, and our own handle on
//   each pad's device, so a press is taken at once and nothing is read while no pad
//   has news; SDL is asked twice a second whether a pad has come or gone. SDL's pads
//   are opened, read and closed (at exit) on that thread alone. note_pause_request
//   comes from whichever thread reads the keys.
#pragma once

// The pads' timer made a source of the host's events, its first service at once,
// which opens SDL's joystick and game-controller subsystems. Without SDL (or
// without a timer) there are no pads this run, silently.
void start_gamepads();

// The player asked for the pause (true) or for play (F1, F2): a stick click then
// gives the other. Any thread.
void note_pause_request(bool pause);
