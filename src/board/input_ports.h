// Input ports, the external shift register and the output-port routing.
//
// port_in (board_hooks.h):
//   1  coin (bit 0, active low), 2P start (1), 1P start (2), fire (4), left (5),
//      right (6), bit 7 always set. Quit (Esc) held at the read ends the run.
//   2  tilt (bit 2); fire, left, right again on bits 4-6 except in game 1
//   3  the shift register's result
// port_out:
//   2  shift amount    3  sound bank A    4  push a byte into the register
//   5  sound bank B
// Every other port reads 0 and ignores writes. The controls (controls.h) are read
// at the moment of the port read: no latching.
#pragma once

#include <cstdint>

// The shift register: two bytes written through port 4, newest in shift_hi, and the
// amount written through port 2. All start at 0 and are never reset.
extern uint8_t shift_amount;
extern uint8_t shift_hi;
extern uint8_t shift_lo;

// The byte port 3 reads: bits 8-15 of (shift_hi:shift_lo << amount mod 32).
uint8_t shift_result();
