// The picture on the host's screen. The changed rectangle of a picture is scaled
// into `staging`, a memory bitmap as large as the shown picture in the screen's own
// depth, and only that rectangle is blitted to the screen. Scaling straight onto
// the screen would cost more: the X driver refreshes whole screen-wide lines for
// any partial stretch. Whatever is ever drawn over the picture belongs in staging
// too, between the scaling and the blit: it is part of what is shown, never of the
// board's picture. The message is: a box of colour 0 with white text just below
// the picture's score header, redrawn over whatever the scaling put beneath it.
#include "shell/screen/display.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_hooks.h"
#include "shell/screen/message_layout.h"
#include "shell/screen/x_window.h"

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
ScreenModeListener mode_listener = nullptr;
std::array<uint32_t, 256> pixel_of{};  // colour index -> staging pixel value

// The message over the picture, and where its box lies at the present scale.
struct MessageBox {
    std::vector<std::string> lines;
    int text_scale = 1;              // each pixel of the font a block this size
    int x = 0, y = 0, w = 0, h = 0;  // in staging pixels
    PictureRect covers{};            // the picture's pixels under it
};
std::string message;
MessageBox box{};
constexpr uint8_t message_ink = 15;  // white, on colour 0

// Called by the library, on its own thread, when the window's close button is
// pressed; the board ends the run at once.
void close_button_pressed() { request_stop(); }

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

// Rows of colour indices into staging, each index an s x s block, the first block's
// top-left corner at (left, top); row y of the source starts at index_row(y).
template <typename Pixel, typename IndexRow>
void scale_rows(IndexRow index_row, int width, int height, int s, int left, int top) {
    const size_t row_bytes = static_cast<size_t>(width) * s * sizeof(Pixel);
    for (int y = 0; y < height; ++y) {
        const uint8_t* const in = index_row(y);
        Pixel* const first = reinterpret_cast<Pixel*>(staging->line[top + y * s]) + left;
        Pixel* out = first;
        for (int x = 0; x < width; ++x) {
            const auto p = static_cast<Pixel>(pixel_of[in[x]]);
            for (int k = 0; k < s; ++k) *out++ = p;
        }
        for (int k = 1; k < s; ++k)
            std::memcpy(reinterpret_cast<Pixel*>(staging->line[top + y * s + k]) + left, first, row_bytes);
    }
}

template <typename IndexRow>
void scale_into_staging(IndexRow index_row, int width, int height, int s, int left, int top) {
    if (depth == 8) scale_rows<uint8_t>(index_row, width, height, s, left, top);
    else scale_rows<uint32_t>(index_row, width, height, s, left, top);
}

constexpr bool overlap(const PictureRect& a, const PictureRect& b) {
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The message's lines (message_layout.h) and its box at the present scale, centred
// across the picture just below its score header.
void lay_out_message() {
    box = {};
    if (message.empty() || font == nullptr) return;
    const int s = mode.scale;
    const MessageLines laid =
        lay_out_message_lines(message, s, [](const std::string& text) { return text_length(font, text.c_str()); });
    const int t = laid.text_scale;
    const int pad = 2 * t;
    box.lines = laid.lines;
    int widest = 0;
    for (const std::string& l : box.lines) widest = std::max(widest, text_length(font, l.c_str()) * t);
    const int line_height = text_height(font) * t;
    const int count = static_cast<int>(box.lines.size());
    box.text_scale = t;
    box.w = std::min(widest, laid.room * t) + 2 * pad;
    box.h = count * line_height + (count - 1) * t + 2 * pad;
    box.x = (picture_width * s - box.w) / 2;
    box.y = message_clear_rows * s;
    box.covers = {box.x / s, box.y / s, (box.x + box.w + s - 1) / s, (box.y + box.h + s - 1) / s};
}

// The box and its text into staging, over whatever lies there.
void draw_message_box() {
    rectfill(staging, box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, static_cast<int>(pixel_of[0]));
    const int t = box.text_scale;
    const int pad = 2 * t;
    const int glyph_height = text_height(font);
    for (size_t k = 0; k < box.lines.size(); ++k) {
        const std::string& line = box.lines[k];
        const int top = box.y + pad + static_cast<int>(k) * (glyph_height + 1) * t;
        const int length = text_length(font, line.c_str());
        if (length == 0) continue;
        // The font drawn at its own size in colour indices, then scaled like the picture.
        BITMAP* const glyphs = create_bitmap_ex(8, length, glyph_height);
        if (glyphs == nullptr) return;
        textout_ex(glyphs, font, line.c_str(), 0, 0, message_ink, 0);
        const int width = std::min(length, (box.w - 2 * pad) / t);
        scale_into_staging([glyphs](int y) { return static_cast<const uint8_t*>(glyphs->line[y]); }, width,
                           glyph_height, t, box.x + pad, top);
        destroy_bitmap(glyphs);
    }
}

// The pixels of r scaled into staging, the message drawn again over them where they
// meet it, and all of that blitted.
void show(const PicturePixels& shown, const PictureRect& r) {
    if (r.empty() || staging == nullptr || screen == nullptr) return;
    const int s = mode.scale;
    scale_into_staging([&shown, &r](int y) { return &shown[r.y0 + y][r.x0]; }, r.x1 - r.x0, r.y1 - r.y0, s,
                       r.x0 * s, r.y0 * s);
    PictureRect blitted = r;
    if (overlap(r, box.covers)) {
        draw_message_box();
        merge_into(blitted, box.covers);
    }
    blit(staging, screen, blitted.x0 * s, blitted.y0 * s, origin_x + blitted.x0 * s, origin_y + blitted.y0 * s,
         (blitted.x1 - blitted.x0) * s, (blitted.y1 - blitted.y0) * s);
    flush_display();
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
    // Before the mode is set: the window shows during set_gfx_mode, and a close
    // that the window manager sends at once would find no callback and be lost.
    set_close_button_callback(close_button_pressed);
    if (set_gfx_mode(m.fullscreen ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED, m.width, m.height, 0, 0) != 0)
        return false;
    mode = m;
    depth = d;
    origin_x = (SCREEN_W - width) / 2;
    origin_y = (SCREEN_H - height) / 2;
    make_pixel_table();
    lay_out_message();  // at the new scale
    // The keys are followed in the new mode (the focus taken, the fullscreen grab
    // taken over by our key connection) before its first picture shows: a key
    // pressed as the player sees it goes to the game, not to the library's grab.
    if (!m.fullscreen) take_keyboard_focus();
    if (mode_listener != nullptr) mode_listener();
    clear_to_color(screen, static_cast<int>(pixel_of[0]));
    show(shown, whole_picture);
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
    // 32-bit blits are the faster on X; both depths show the palette's colours
    // exactly.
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
    request_stop();
}

void show_display_message(const PicturePixels& shown, std::string_view text) {
    if (text == message) return;
    PictureRect redrawn = box.covers;  // where the old box was, the picture again
    message = text;
    lay_out_message();
    merge_into(redrawn, box.covers);
    show(shown, redrawn);
}

void close_display() {
    if (staging != nullptr) destroy_bitmap(staging);
    staging = nullptr;
    message.clear();
    box = {};
}

int display_scale() { return mode.scale; }

void set_screen_mode_listener(ScreenModeListener listener) { mode_listener = listener; }
