// The game window on the X server: its name, the keyboard focus and the pointer.
//
// What it offers
//   name_game_window     the class every window the library makes will carry:
//                        WM_CLASS "vexmoor", "Vexmoor" (instance, class), which a
//                        desktop matches to the menu entry (StartupWMClass=Vexmoor).
//                        Called before the library starts, which makes its first
//                        window then. The display gives each mode the title
//                        game_window_title.
//   take_keyboard_focus  gives the shown window the keyboard focus. With no window
//                        manager (bare X, as cabinets and kiosks run) the focus
//                        otherwise follows the pointer, which need not be over the
//                        window: at start-up, or after a switch from fullscreen.
//   keep_pointer         remembers where the pointer is on the screen; a switch to
//   put_pointer_back     fullscreen moves it to the screen's centre, and the switch
//                        back puts it where it was.
//   x_key_down           whether the X server has a switch key (F11, Enter, keypad
//                        Enter, by the library's scancode) down now: the keyboard's
//                        own state, not the library's, which lets go of every key
//                        when the window changes mode.
//   LibraryXLock         holds the library's X lock while it lives, the lock the
//                        input thread holds as it calls the keyboard callback; its
//                        count is changed under the mutex (XUNLOCK's is not).
//
// Who calls it, on which thread
//   name_game_window: start-up, before allegro_init. x_key_down: the keyboard
//   callback, on the library's input thread (which holds the library's lock, taken
//   again here: it counts). The others: the display, on the thread that owns it,
//   after a screen mode is set. They use the library's own X connection under the
//   library's lock, ignore X errors of their own (a window gone meanwhile) and do
//   nothing (x_key_down says up) when the library has no X display. LibraryXLock:
//   any thread, nested or not; without an X display it guards nothing.
#pragma once

inline constexpr const char* game_window_title = "Vexmoor";

void name_game_window();
void take_keyboard_focus();
void keep_pointer();
void put_pointer_back();
bool x_key_down(int scancode);

class LibraryXLock {
public:
    LibraryXLock();
    ~LibraryXLock();
    LibraryXLock(const LibraryXLock&) = delete;
    LibraryXLock& operator=(const LibraryXLock&) = delete;
};
