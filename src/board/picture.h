// The board's picture: the 224x256 colour indices the video RAM shows,
// picture[y][x] with row 0 at the top, and the rectangle changed since the host
// last took it. Video writes (mem_write, on the emulation thread) draw into it; the
// program hands the changes to its presenting thread from host_work, on the same
// thread, so the picture is never shared between threads. Tools and tests read it
// directly.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int picture_width = 224;   // the video RAM's columns
inline constexpr int picture_height = 256;  // 32 bytes of 8 pixels in each column

using PicturePixels = std::array<std::array<uint8_t, picture_width>, picture_height>;

extern PicturePixels picture;

// A rectangle of pixels, x0 <= x < x1 and y0 <= y < y1; empty when x0 >= x1.
struct PictureRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    constexpr bool empty() const { return x0 >= x1 || y0 >= y1; }
    friend constexpr bool operator==(const PictureRect&, const PictureRect&) = default;
};

inline constexpr PictureRect whole_picture{0, 0, picture_width, picture_height};

// Widens `into` to the smallest rectangle that holds both. In place, field by
// field, since GCC 12's link-time optimisation loses the store of a returned
// rectangle into a file-static one (changed = merged(changed, r)) and folds later
// reads to the value before.
constexpr void merge_into(PictureRect& into, const PictureRect& r) {
    if (r.empty()) return;
    if (into.empty()) {
        into.x0 = r.x0, into.y0 = r.y0, into.x1 = r.x1, into.y1 = r.y1;
        return;
    }
    if (r.x0 < into.x0) into.x0 = r.x0;
    if (r.y0 < into.y0) into.y0 = r.y0;
    if (r.x1 > into.x1) into.x1 = r.x1;
    if (r.y1 > into.y1) into.y1 = r.y1;
}

// The pixels of `r` from one picture into another.
void copy_rect(const PicturePixels& from, PicturePixels& to, const PictureRect& r);

// The rectangle changed since the last take, emptied by the take.
PictureRect take_changes();
// The whole picture counts as changed (the host's screen was lost, or all of video
// RAM was put back at once).
void mark_all_changed();
// Every pixel colour 0 and nothing changed: a fresh board.
void clear_picture();

// Records that the pixels of column x, rows y0..y1-1 changed. Called by the video
// writes; the host never needs it.
void mark_column_changed(int x, int y0, int y1);
