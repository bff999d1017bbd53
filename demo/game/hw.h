// The board as the game sees it: I/O ports, the video memory and the sound bits.
#ifndef DEMO_HW_H
#define DEMO_HW_H

#include <stdint.h>

// Input ports.
__sfr __at 0x01 in_controls;   // port 1: coin, starts, player 1's fire and movement
__sfr __at 0x02 in_switches;   // port 2: tilt, player 2's fire and movement
// Shift register: amount on port 2, data pushed on port 4, result read on port 3.
__sfr __at 0x02 shift_amount;
__sfr __at 0x04 shift_data;
__sfr __at 0x03 shift_result;
// Sound ports.
__sfr __at 0x03 sound_a;
__sfr __at 0x05 sound_b;

// Port 1 bits.
#define IN_COIN 0x01     // active low
#define IN_START2 0x02
#define IN_START1 0x04
#define IN_FIRE 0x10
#define IN_LEFT 0x20
#define IN_RIGHT 0x40
// Port 2 bits.
#define IN_TILT 0x04

// Sound bank A (port 3).
#define SND_LANTERN 0x01   // held while the lantern ship flies: its hum loops
#define SND_SHOT 0x02      // held while the player's shot climbs
#define SND_WRECK 0x04     // the battery is destroyed
#define SND_POP 0x08       // an alien bursts
// Sound bank B (port 5).
#define SND_MARCH 0x0F     // one of four notes per march step, in turn
#define SND_LANTERN_POP 0x10

// Video memory: 224 columns of 32 bytes, column x from 0x2400 + 32 * x; byte 0 of a
// column holds its bottom 8 rows, bit 0 the lowest.
#define VRAM ((uint8_t*)0x2400)
#define SCREEN_COLUMNS 224
#define column_byte(x, i) (VRAM + ((uint16_t)(x) << 5) + (i))

#endif
