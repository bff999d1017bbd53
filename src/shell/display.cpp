// The picture on the host's screen. The changed rectangle of a picture is scaled
// into `staging`, a memory bitmap as large as the shown picture in the screen's own
// depth, and only that rectangle is blitted to the screen. Scaling straight onto
// the screen would cost more: the X driver refreshes whole screen-wide lines for
// any partial stretch. Whatever is ever drawn over the picture belongs in staging
// too, between the scaling and the blit: it is part of what is shown, never of the
// board's picture.
#include "shell/display.h"

#include <allegro.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "board/board_hooks.h"
#include "shell/x_window.h"

namespace {

struct Mode {
    bool fullscreen = false;
    int width = 0, height = 0;  // asked of the library
    int scale = 1;
};

Mode mode{};
int depth = 0;  // the screen's colour depth, 32 or 8
int origin_x = 0, origin_y = 0;  // where the picture's top-left corner is on the screen
int desktop_width = 0, desktop_height = 0;  // 0 when the library does not know
BITMAP* staging = nullptr;
std::array<uint32_t, 256> pixel_of{};  // colour index -> staging pixel value

// Called by the library, on its own thread, when the window's close button is
// pressed; the board ends the run at the next tick.
void close_button_pressed() { close_requested.store(true, std::memory_order_release); }

// The standard VGA palette's colour of each index, in the screen's pixel format.
// In 8-bit colour the library loads that palette with every mode, so an index is
// its own pixel.
void make_pixel_table() {
    for (int i = 0; i < 256; ++i) {
        const RGB& c = default_palette[i];
        pixel_of[i] = depth == 8 ? static_cast<uint32_t>(i)
                                 : static_cast<uint32_t>(makecol_depth(depth, _rgb_scale_6[c.r], _rgb_scale_6[c.g],
                                                                       _rgb_scale_6[c.b]));
    }
}

template <typename Pixel>
void scale_into_staging(const PicturePixels& shown, const PictureRect& r) {
    const int s = mode.scale;
    const size_t row_bytes = static_cast<size_t>(r.x1 - r.x0) * s * sizeof(Pixel);
    for (int y = r.y0; y < r.y1; ++y) {
        Pixel* const first = reinterpret_cast<Pixel*>(staging->line[y * s]) + r.x0 * s;
        Pixel* out = first;
        for (int x = r.x0; x < r.x1; ++x) {
            const auto p = static_cast<Pixel>(pixel_of[shown[y][x]]);
            for (int k = 0; k < s; ++k) *out++ = p;
        }
        for (int k = 1; k < s; ++k)
            std::memcpy(reinterpret_cast<Pixel*>(staging->line[y * s + k]) + r.x0 * s, first, row_bytes);
    }
}

void show(const PicturePixels& shown, const PictureRect& r) {
    if (r.empty() || staging == nullptr || screen == nullptr) return;
    if (depth == 8) scale_into_staging<uint8_t>(shown, r);
    else scale_into_staging<uint32_t>(shown, r);
    const int s = mode.scale;
    blit(staging, screen, r.x0 * s, r.y0 * s, origin_x + r.x0 * s, origin_y + r.y0 * s, (r.x1 - r.x0) * s,
         (r.y1 - r.y0) * s);
}

// Sets `m` at `d` bits and shows the whole picture in it. False when the library
// refuses the mode or no staging bitmap can be made; the screen is then gone, and
// the caller sets a mode that worked before.
bool set_mode(const Mode& m, int d, const PicturePixels& shown) {
    const int width = picture_width * m.scale, height = picture_height * m.scale;
    if (staging == nullptr || staging->w != width || staging->h != height || bitmap_color_depth(staging) != d) {
        if (staging != nullptr) destroy_bitmap(staging);
        staging = create_bitmap_ex(d, width, height);
        if (staging == nullptr) return false;
    }
    set_color_depth(d);
    set_window_title(game_window_title);
    if (set_gfx_mode(m.fullscreen ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED, m.width, m.height, 0, 0) != 0)
        return false;
    set_close_button_callback(close_button_pressed);
    mode = m;
    depth = d;
    origin_x = (SCREEN_W - width) / 2;
    origin_y = (SCREEN_H - height) / 2;
    make_pixel_table();
    clear_to_color(screen, static_cast<int>(pixel_of[0]));
    show(shown, whole_picture);
    if (!m.fullscreen) take_keyboard_focus();
    return true;
}

Mode window_mode() {
    const int s = window_scale(desktop_width, desktop_height);
    return {false, picture_width * s, picture_height * s, s};
}

Mode fullscreen_mode() {
    if (desktop_width <= 0 || desktop_height <= 0) {  // unknown: the window's size, fullscreen
        Mode m = window_mode();
        m.fullscreen = true;
        return m;
    }
    return {true, desktop_width, desktop_height, fullscreen_scale(desktop_width, desktop_height)};
}

}  // namespace

int window_scale(int desktop_width, int desktop_height) {
    if (desktop_width <= 0 || desktop_height <= 0) return 1;
    return fullscreen_scale(desktop_width, desktop_height - 80);
}

int fullscreen_scale(int width, int height) {
    const int across = width / picture_width, down = height / picture_height;
    const int s = across < down ? across : down;
    return s < 1 ? 1 : s;
}

bool open_display(const PicturePixels& shown) {
    if (get_desktop_resolution(&desktop_width, &desktop_height) != 0) desktop_width = desktop_height = 0;
    // 32-bit blits measured faster than 8-bit ones on X; both show the palette's
    // colours exactly.
    for (const int d : {32, 8})
        if (set_mode(window_mode(), d, shown)) return true;
    return false;
}

void present_picture(const PicturePixels& shown, const PictureRect& changed) { show(shown, changed); }

void toggle_fullscreen(const PicturePixels& shown) {
    const Mode previous = mode;
    // The library moves the pointer to the screen's centre for fullscreen; back in
    // the window it would be left outside, and without a window manager that could
    // be where the keys go.
    if (!previous.fullscreen) keep_pointer();
    if (set_mode(previous.fullscreen ? window_mode() : fullscreen_mode(), depth, shown) ||
        set_mode(previous, depth, shown)) {
        if (!mode.fullscreen) put_pointer_back();
        return;
    }
    // Neither mode can be set again: there is nothing left to play in, so the run
    // ends as if the window had been closed.
    close_requested.store(true, std::memory_order_release);
}

void close_display() {
    if (staging != nullptr) destroy_bitmap(staging);
    staging = nullptr;
}

int display_scale() { return mode.scale; }
