// The game's screen: a picture of the board shown scaled in a window that fits the
// desktop, or fullscreen, with a message over it below the score header. Every
// present and mode switch sends the library's queued requests to the X server at
// once (flush_display, x_window.h), so a picture is on the screen when it returns;
// no call holds the screen acquired beyond its own blit.
//
// Who calls it, on which thread
//   One thread at a time. The program opens the display on the emulation thread,
//   then leaves every call to its presenting thread (presenter.h) until that stops;
//   tests and benchmarks call it from their one thread. The pictures passed in are
//   the caller's own, not the board's live one.
#pragma once

#include <string_view>

#include "board/picture.h"

// The largest s with 256*s <= height - 80 (room for a title bar and a panel) and
// 224*s <= width, at least 1; 1 when the size is unknown (zero or less).
int window_scale(int desktop_width, int desktop_height);
// The largest s with 224*s <= width and 256*s <= height, at least 1.
int fullscreen_scale(int width, int height);

// The start-up window, 224*s by 256*s (s the window_scale of the desktop), the
// given picture shown whole, the keyboard focus taken. False when no window can be
// opened (no system driver, or the display refuses).
bool open_display(const PicturePixels& shown);
// Brings a rectangle of a picture to the screen.
void present_picture(const PicturePixels& shown, const PictureRect& changed);
// Window <-> fullscreen at the desktop's size, the picture centred at
// fullscreen_scale, black around it, shown whole. Back in the window the pointer is
// where it was before and the window has the keyboard focus. A mode that cannot be
// set leaves the one we had; with neither left the run ends (request_stop).
void toggle_fullscreen(const PicturePixels& shown);
// The picture's rows that a message leaves clear: the score header the games show
// at the top (SCORE<1>, HI-SCORE, SCORE<2> and their digits).
inline constexpr int message_clear_rows = 32;

// A line of text in the library's font over the shown picture, its box's top at
// row message_clear_rows, centred across, until the next call; "" takes it away.
// One too wide for the picture takes two lines, or is shortened so that its reason
// stays whole (message_layout.h), at every scale. It is drawn into what is shown
// only, and kept over the picture through every present and mode switch, at a
// size that follows the scale.
void show_display_message(const PicturePixels& shown, std::string_view text);
// Frees what open_display made (the library closes the screen).
void close_display();

// The scale the picture is shown at now.
int display_scale();

// A function called after each screen mode is set, on the thread that set it (the
// keys' own X connection follows the windows with it).
using ScreenModeListener = void (*)();
void set_screen_mode_listener(ScreenModeListener listener);
