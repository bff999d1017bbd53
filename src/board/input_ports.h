// Input ports, the external shift register and the output-port routing.
//
// port_in (board_hooks.h):
//   1  coin (bit 0, active low), 2P start (1), 1P start (2), fire (4), left (5),
//      right (6), bit 7 always set. Quit (Esc) held at the read, or pressed since
//      the last read however briefly, ends the run.
//   2  the DIP switches (bits 0, 1, 3, 7) in every game; tilt (bit 2); fire, left,
//      right again on bits 4-6 except in game 1
//   3  the shift register's result
// port_out:
//   2  shift amount    3  sound bank A    4  push a byte into the register
//   5  sound bank B
// Every other port reads 0 and ignores writes. The controls (controls.h) are read
// at the moment of the port read, with no latching, but for quit's kept press.
#pragma once

#include <cstdint>

// The DIP switches on port 2: dip_switches (board_hooks.h) holds these bits only.
inline constexpr uint8_t dip_switch_bits = 0x8B;
// What they mean to game 0, from its operator's manual.
inline constexpr uint8_t dip_extra_ships = 0x03;      // ships per game - 3
inline constexpr uint8_t dip_bonus_at_1000 = 0x08;    // clear: the bonus ship at 1500
inline constexpr uint8_t dip_coin_info_hidden = 0x80; // clear: shown on the attract screen

// The shift register: two bytes written through port 4, newest in shift_hi, and the
// amount written through port 2. All start at 0 and are never reset.
extern uint8_t shift_amount;
extern uint8_t shift_hi;
extern uint8_t shift_lo;

// What input ports 1 and 2 read, as the board makes it from the controls, goes
// through this before the game gets it (port, value; returns what the game reads):
// a replay's recording notes it, its playback puts the journal's value in its
// place. nullptr (the default): the value as made.
using input_port_seam_fn = uint8_t (*)(uint8_t port, uint8_t value);
extern input_port_seam_fn input_port_seam;

// The byte port 3 reads: bits 8-15 of (shift_hi:shift_lo << amount mod 32).
uint8_t shift_result();
