// The board's picture: what the monitor shows, as colour indices in memory.
//
// What it offers
//   picture          256x256 colour indices, picture[y][x], row 0 at the top. Video
//                    writes draw into it (address_space.h says where a byte lands);
//                    columns 224-255 stay colour 0.
//   take_changes     the rectangle changed since the last take, emptied by the take.
//   mark_all_changed the whole picture counts as changed (after the screen was lost,
//                    e.g. by a switch of screen mode).
//   clear_picture    every pixel colour 0 and nothing changed (a fresh board).
//
// Who calls it, on which thread
//   The video writes (mem_write, on the emulation thread) draw; the host brings the
//   changes to its screen from host_tick, on the same thread, so nothing here is
//   shared between threads. Tools and tests read picture directly.
#pragma once

#include <cstdint>

inline constexpr int picture_size = 256;

extern uint8_t picture[picture_size][picture_size];

// A rectangle of pixels, x0 <= x < x1 and y0 <= y < y1; empty when x0 >= x1.
struct PictureRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    constexpr bool empty() const { return x0 >= x1 || y0 >= y1; }
    friend constexpr bool operator==(const PictureRect&, const PictureRect&) = default;
};

PictureRect take_changes();
void mark_all_changed();
void clear_picture();

// Records that the pixels of column x, rows y0..y1-1 changed. Called by the video
// writes; the host never needs it.
void mark_column_changed(int x, int y0, int y1);
