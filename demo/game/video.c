#include "video.h"

#include "graphics.h"
#include "hw.h"

void clear_screen(void) {
    // One LDIR over the whole video memory.
    __asm
        ld hl, #0x2400
        ld de, #0x2401
        ld bc, #0x1BFF
        ld (hl), #0
        ldir
    __endasm;
}

void clear_rows(uint8_t first_i, uint8_t count) {
    uint8_t* p = column_byte(0, first_i);
    for (uint8_t x = 0; x < SCREEN_COLUMNS; ++x) {
        for (uint8_t k = 0; k < count; ++k)
            p[k] = 0;
        p += 32;
    }
}

static const uint8_t* glyph(char c) {
    uint8_t n;
    if (c >= 'A' && c <= 'Z')
        n = c - 'A';
    else if (c >= '0' && c <= '9')
        n = 26 + (c - '0');
    else {
        for (n = 36; font_chars[n] && font_chars[n] != c; ++n) {
        }
        if (!font_chars[n])
            n = 36;  // unknown: a space
    }
    return font + (uint16_t)n * GLYPH_WIDTH;
}

void draw_text(uint8_t x, uint8_t i, const char* text) {
    uint8_t* p = column_byte(x, i);
    for (; *text; ++text) {
        const uint8_t* g = glyph(*text);
        for (uint8_t k = 0; k < GLYPH_WIDTH; ++k) {
            *p = g[k];
            p += 32;
        }
        *p = 0;
        p += 32;
    }
}

void draw_bcd(uint8_t x, uint8_t i, uint8_t value) {
    char digits[3];
    digits[0] = '0' + (value >> 4);
    digits[1] = '0' + (value & 0x0F);
    digits[2] = 0;
    draw_text(x, i, digits);
}

// The register holds the previous and the newest byte pushed. With the picture's
// byte b newest over a zero, the result at amount s is the low part b << s; pushing
// one more zero leaves b as the older byte and gives the high part b >> (8 - s).
void draw_sprite(const uint8_t* picture, uint8_t width, uint8_t x, uint8_t h) {
    uint8_t* p = column_byte(x, h >> 3);
    shift_amount = h & 7;
    while (width--) {
        shift_data = 0;
        shift_data = *picture++;
        p[0] = shift_result;
        shift_data = 0;
        p[1] = shift_result;
        p += 32;
    }
}

void erase_sprite(uint8_t width, uint8_t x, uint8_t h) {
    uint8_t* p = column_byte(x, h >> 3);
    while (width--) {
        p[0] = 0;
        p[1] = 0;
        p += 32;
    }
}

void mark_on(uint8_t bits, uint8_t x, uint8_t h) {
    uint8_t* p = column_byte(x, h >> 3);
    shift_amount = h & 7;
    shift_data = 0;
    shift_data = bits;
    p[0] |= shift_result;
    shift_data = 0;
    p[1] |= shift_result;
}

void mark_off(uint8_t bits, uint8_t x, uint8_t h) {
    uint8_t* p = column_byte(x, h >> 3);
    shift_amount = h & 7;
    shift_data = 0;
    shift_data = bits;
    p[0] &= ~shift_result;
    shift_data = 0;
    p[1] &= ~shift_result;
}
