// The gamepads: every pad SDL2's game controllers offer (SDL's database, and the
// player's mappings in SDL_GAMECONTROLLERCONFIG or SDL_GAMECONTROLLERCONFIG_FILE),
// each adding its controls and host keys to the gamepad's sets as the keys do
// (pad_layout.h); a pad SDL cannot map is read as a plain joystick. Pads come and
// go: "pad connected: NAME" / "pad removed" on screen, and a pad pulled out lets
// go of exactly what it held.
//
// Who calls it, on which thread
//   start_library calls start_gamepads once, on the main thread; a thread of this
//   module then runs the loop (service_gamepads, then a wait on gamepad_devices
//   for gamepad_service_interval) until the program's exit, and touches SDL's pads
//   alone. note_pause_request comes from the thread that reads the keys.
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
// How long the loop may wait before its next call: half a second, for SDL to say
// whether a pad has come or gone; a millisecond while a pad has no device to wait
// on or something of it runs on time. And the descriptors whose readiness ends the
// wait sooner: our own handles on the pads' devices, so a press wakes the loop at
// once and nothing is read while no pad has news (the next call takes what came).
std::chrono::microseconds gamepad_service_interval();
std::vector<int> gamepad_devices();

// The player asked for the pause (true) or for play (F1, F2): a stick click then
// gives the other. Any thread.
void note_pause_request(bool pause);
