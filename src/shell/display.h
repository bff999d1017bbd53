// The game's screen: the board's picture shown scaled in a window that fits the
// desktop, or fullscreen.
//
// What it offers
//   window_scale / fullscreen_scale   the size rules, as plain functions of the desktop
//   open_display      the start-up window: 256*s pixels square (window_scale of the
//                     desktop), the picture drawn whole
//   present_picture   brings what the picture changed since the last call to the screen
//   toggle_fullscreen window <-> fullscreen at the desktop's size, picture centred at
//                     fullscreen_scale, black around it; a mode that cannot be set
//                     leaves the one we had
//   close_display     frees what open_display made (the library closes the screen)
//
// Who calls it, on which thread
//   The play phase opens the display before the run and closes it after; during the
//   run present_picture and toggle_fullscreen are called from host_tick only, on the
//   emulation thread, the one thread that draws into the picture. No call holds the
//   screen acquired beyond its own blit, so the library's input thread keeps running.
#pragma once

// The largest s with 256*s <= height - 80 (room for a title bar and a panel) and
// 256*s <= width, at least 1; 1 when the size is unknown (zero or less).
int window_scale(int desktop_width, int desktop_height);
// The largest s with 256*s within both, at least 1.
int fullscreen_scale(int width, int height);

// False when no window can be opened (no system driver, or the display refuses).
bool open_display();
void present_picture();
void toggle_fullscreen();
void close_display();

// The scale the picture is shown at now.
int display_scale();
