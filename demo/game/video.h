// Drawing: text at whole bytes, sprites at any height through the shift register.
//
// Heights (h) count pixel rows up from the bottom of the screen: h = 255 - row.
// A byte row (i) is h / 8: 0 is the bottom 8 rows, 31 the top 8.
#ifndef DEMO_VIDEO_H
#define DEMO_VIDEO_H

#include <stdint.h>

void clear_screen(void);
void clear_rows(uint8_t first_i, uint8_t count);
void draw_text(uint8_t x, uint8_t i, const char* text);
void draw_bcd(uint8_t x, uint8_t i, uint8_t value);

// Writes a picture whose bottom row is at height h, replacing everything in the
// two bytes of each of its columns.
void draw_sprite(const uint8_t* picture, uint8_t width, uint8_t x, uint8_t h);
void erase_sprite(uint8_t width, uint8_t x, uint8_t h);
// A one-column mark (shot or bomb) laid over what is there, or taken off it.
void mark_on(uint8_t bits, uint8_t x, uint8_t h);
void mark_off(uint8_t bits, uint8_t x, uint8_t h);

#endif
