// The board's picture and the rectangle of what changed since the host last
// looked. One video write changes at most eight pixels of one column, so the
// rectangle is kept as four bounds rather than a list.
#include "board/picture.h"

#include <algorithm>
#include <cstring>

uint8_t picture[picture_size][picture_size] = {};

namespace {

PictureRect changed{};

}  // namespace

void mark_column_changed(int x, int y0, int y1) {
    if (changed.empty()) {
        changed = {x, y0, x + 1, y1};
        return;
    }
    changed.x0 = std::min(changed.x0, x);
    changed.x1 = std::max(changed.x1, x + 1);
    changed.y0 = std::min(changed.y0, y0);
    changed.y1 = std::max(changed.y1, y1);
}

PictureRect take_changes() {
    const PictureRect taken = changed;
    changed = {};
    return taken;
}

void mark_all_changed() { changed = {0, 0, picture_size, picture_size}; }

void clear_picture() {
    std::memset(picture, 0, sizeof picture);
    changed = {};
}
