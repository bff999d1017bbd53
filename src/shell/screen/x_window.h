// The game window on the X server: its name and first size, the keyboard focus,
// the pointer, the windows and grab our key connection follows, the flush that
// puts a blit on the screen at once, and why a window could not be opened. Plain
// calls on the library's own X connection, under the library's lock; they ignore X
// errors of their own (a window gone meanwhile) and do nothing without a display.
//
// Who calls it, on which thread
//   prepare_game_window: start-up, before allegro_init. The rest on the thread that
//   owns the display (the presenter in play), after each mode is set and each
//   present, and from the key connection through the display's screen-mode
//   listener; x_key_down from the library's input thread, as the keyboard
//   callback's key-state probe. LibraryXLock: any thread, nested or not.
#pragma once

#include <string>

inline constexpr const char* game_window_title = "Vexmoor";

// Why no game window could be opened, as one line for the player: DISPLAY is not
// set, the X server it names could not be reached, or what the library reported
// (allegro_error). Start-up's thread, once the window has failed.
std::string window_failure_detail();

// The class and the first size of the window the library makes when it starts:
// WM_CLASS "vexmoor", "Vexmoor" (instance, class), which a desktop matches to the
// menu entry (StartupWMClass=Vexmoor), and at once the size the window keeps
// (display.h's window_scale of the X screen), not the library's 320x200, so it
// never shows at another size. The size is set inside allegro_init, which makes
// the window. The display gives each mode the title game_window_title.
void prepare_game_window();
// Gives the shown window the keyboard focus. With no window manager (bare X, as
// cabinets and kiosks run) the focus otherwise follows the pointer, which need not
// be over the window: at start-up, or after a switch from fullscreen.
void take_keyboard_focus();
// Remembers where the pointer is on the screen; a switch to fullscreen moves it to
// the screen's centre, and the switch back puts it where it was.
void keep_pointer();
void put_pointer_back();
// Whether the X server has a switch key (F11, Enter, keypad Enter, by the
// library's scancode) down now: the keyboard's own state, not the library's, which
// lets go of every key when the window changes mode.
bool x_key_down(int scancode);

// The library's windows: the top-level one, the drawing window inside it (moved
// into the fullscreen window in fullscreen) and the fullscreen window (0 in a
// window).
struct GameWindows {
    unsigned long top = 0, drawing = 0, fullscreen = 0;  // X window ids, 0 for none
};
GameWindows game_windows();
// Lets go of the keyboard grab the library takes in fullscreen, so that our own
// key connection can take it.
void release_library_keyboard_grab();
// Sends the requests the library has queued (a blit's image) to the X server now,
// rather than at its background thread's next round, up to 10 ms later.
void flush_display();

// Holds the library's lock while it lives (the lock its input thread holds as it
// calls the keyboard callback); its count changes under the lock's mutex, as the
// library's own XUNLOCK's does not. Without an X display it guards nothing.
class LibraryXLock {
public:
    LibraryXLock();
    ~LibraryXLock();
    LibraryXLock(const LibraryXLock&) = delete;
    LibraryXLock& operator=(const LibraryXLock&) = delete;
};
