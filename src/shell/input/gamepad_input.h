// The gamepads: every pad that SDL's game controllers offer, each adding its
// controls to the board's as the keys do (pad_layout.h has what each part does).
//
// What it offers
//   SDL's joystick and game-controller subsystems (never a window), with SDL's own
//   database of pads and the player's mappings by SDL's conventions
//   (SDL_GAMECONTROLLERCONFIG, and the gamecontrollerdb.txt file that
//   SDL_GAMECONTROLLERCONFIG_FILE names). A pad SDL has no mapping for is read as a
//   plain joystick. Pads come and go while the program runs: one plugged in is
//   opened at the next service, with the line "pad connected: NAME" on screen; one
//   pulled out lets go of all it held, with "pad removed". The gamepad's set of
//   controls (controls.h) and its host keys (host_keys.h) are every open pad's
//   together, so a pad pulled out lets go of exactly what it held.
//   service_gamepads is the work of one call of a loop that reads the pads; the
//   loop then waits until one of gamepad_devices is readable (our own handles on
//   the pads' devices: a press wakes it at once) or gamepad_service_interval has
//   passed (half a second, for SDL to say whether a pad has come or gone, or a
//   millisecond while a pad has no device to wait on or its back and start are
//   being timed). Nothing is read while no pad is there.
//
// Who calls it, on which thread
//   start_library (library_setup.h) calls start_gamepads once, on the main thread:
//   SDL started, and a thread of this module that runs the loop until the
//   program's exit. SDL's pads are touched on that thread alone. note_pause_request
//   comes from the thread that reads the keys.
#pragma once

#include <chrono>
#include <vector>

// SDL's joystick and game-controller subsystems started (its own signal handlers
// off: the program takes its signals itself; buttons by their place on the pad,
// not their labels, unless the player's environment says otherwise), and the
// loop's thread started. Without SDL there are no pads this run, silently.
void start_gamepads();

// The subsystems' start and end alone, for a loop of another thread. open_gamepads
// is false when SDL refuses; close_gamepads closes every pad and lets go of all
// they held.
bool open_gamepads();
void close_gamepads();

// SDL's pads read once: pads that came opened, pads that went closed, every pad's
// state laid out and the gamepad's controls and host keys set from them. True when
// what the board or the host sees has changed, for the caller to raise the host's
// input request (raise_pending(pending_input), cpu.h).
bool service_gamepads();
// How long the loop may wait before its next call, and the descriptors whose
// readiness ends the wait sooner (what comes on them is taken by the next call).
std::chrono::microseconds gamepad_service_interval();
std::vector<int> gamepad_devices();

// The player asked for the pause (true) or for play (F1, F2): a stick click then
// gives the other. Any thread.
void note_pause_request(bool pause);
