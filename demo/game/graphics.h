// The demo's pictures: a 5x7 font and the sprites, one byte per screen column
// (bit 7 the top row). graphics.c is generated from the pixel art in
// demo/tools/draw_graphics.py.
#ifndef DEMO_GRAPHICS_H
#define DEMO_GRAPHICS_H

#include <stdint.h>

#define GLYPH_WIDTH 5

extern const char font_chars[];
extern const uint8_t font[];

#define ALIEN_WIDTH 12
#define LANTERN_WIDTH 16
#define BATTERY_WIDTH 13

extern const uint8_t glower_a[], glower_b[], wisp_a[], wisp_b[], pop[];
extern const uint8_t lantern[], lantern_pop[];
extern const uint8_t battery[], wreck_a[], wreck_b[];

#endif
