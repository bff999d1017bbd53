// The board's address space beyond the two hooks: where video RAM sits and how a
// video byte reaches the board's picture (picture.h).
//
// mem_read / mem_write (board_hooks.h) map the 64 KiB space:
//   0x0000-0x1FFF  ROM              read from rom_image, writes ignored
//   0x2000-0x23FF  work RAM         work_ram[addr - 0x2000]
//   0x2400-0x3FFF  video RAM        as work RAM, and every write is drawn into the picture
//   0x4000-0x4FFF  ROM              read from rom_image, writes ignored
//   0x5000-0xFFFF  nothing          reads 0, writes lost
// No range is mirrored.
//
// Video RAM is 224 columns of 32 bytes, column after column. Byte i of column x holds
// picture rows 255 - 8i (bit 0) up to 248 - 8i (bit 7): the picture is stored rotated,
// bottom row first, and the 224x256 picture holds exactly the 7168 bytes.
#pragma once

#include <cstdint>

inline constexpr uint16_t video_ram_start = 0x2400;
inline constexpr int video_columns = 224;
inline constexpr int video_bytes_per_column = 32;

// Colour index of a set bit, by the byte's place in its column: the bands of
// coloured film on the real cabinet's monitor (green bottom, red near the top).
constexpr uint8_t band_colour(unsigned place) {
    if (place <= 7) return 2;
    if (place >= 24 && place <= 27) return 4;
    return 15;
}

// Draws the byte at video address addr (0x2400-0x3FFF) as eight pixels of one
// column of the board's picture: set bits in the band's colour, clear bits in
// colour 0. The host takes the changes at a frame's end or a call of its own
// (picture.h) and shows them then.
void draw_video_byte(uint16_t addr, uint8_t value);
