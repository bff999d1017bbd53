// The board's controls: the one place the input ports and the pause read them. A
// held/released state for each control of the cabinet (coin, the two starts, left,
// right, fire, tilt) and for the three keys the board acts on itself (quit, pause,
// resume). Each source of input keeps its own set, and a control is held while any
// source holds it, so the keyboard and the pads work side by side.
//
// Who calls it, on which thread
//   The board reads it on the emulation thread (port_in, period_hook). The program
//   fills the keyboard and gamepad sets on the thread that reads them (the host's
//   events', or the library's background thread for the keys); tools and tests the
//   script set. Every set is one atomic word: any thread writes its own source.
#pragma once

#include <cstdint>

enum class Control : uint8_t { coin, start1, start2, left, right, fire, tilt, quit, pause, resume };
enum class ControlSource : uint8_t { keyboard, gamepad, script };
inline constexpr int control_sources = 3;

// A set of controls, one bit each.
using ControlSet = uint16_t;
constexpr ControlSet control_bit(Control c) { return static_cast<ControlSet>(1u << static_cast<unsigned>(c)); }

// Replaces what `source` holds.
void set_controls(ControlSource source, ControlSet held);
// Presses or releases one control of `source`, leaving its others as they are.
void press_control(ControlSource source, Control c);
void release_control(ControlSource source, Control c);
// Every source lets go of everything, and a kept press of quit is forgotten.
void release_all_controls();

// A press of quit is kept until the board takes it, so that a tap shorter than the
// time between two reads of input port 1 still counts.
// Whether quit is held now or has been pressed since the last take, by any source;
// the kept press is forgotten. The board takes it at each read of input port 1
// and at each look of the pause.
bool take_quit_press();

// What the sources hold together, and whether one control is among it.
ControlSet controls_held();
bool control_held(Control c);
