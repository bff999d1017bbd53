// The board's picture and the rectangle of what changed since the host last
// looked. One video write changes at most eight pixels of one column, so the
// rectangle is kept as four bounds rather than a list.
#include "board/picture.h"

#include <cstring>

PicturePixels picture{};

namespace {

PictureRect changed{};

}  // namespace

void copy_rect(const PicturePixels& from, PicturePixels& to, const PictureRect& r) {
    if (r.empty()) return;
    const size_t width = static_cast<size_t>(r.x1 - r.x0);
    for (int y = r.y0; y < r.y1; ++y) std::memcpy(&to[y][r.x0], &from[y][r.x0], width);
}

void mark_column_changed(int x, int y0, int y1) { merge_into(changed, {x, y0, x + 1, y1}); }

PictureRect take_changes() {
    const PictureRect taken = changed;
    changed = {};
    return taken;
}

void mark_all_changed() { changed = whole_picture; }

void clear_picture() {
    for (auto& row : picture) row.fill(0);
    changed = {};
}
