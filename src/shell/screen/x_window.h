// The game window on the X server: its name, the keyboard focus and the pointer.
//
// What it offers
//   prepare_game_window  the class and the first size of the window the library
//                        makes when it starts: WM_CLASS "vexmoor", "Vexmoor"
//                        (instance, class), which a desktop matches to the menu
//                        entry (StartupWMClass=Vexmoor), and at once the size the
//                        window keeps (display.h's window_scale of the X screen),
//                        not the library's 320x200, so it never shows at another
//                        size. Called before the library starts, which makes its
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
//   game_windows         the library's windows: the top-level one, the drawing
//                        window inside it (moved into the fullscreen window in
//                        fullscreen) and the fullscreen window (0 in a window).
//   release_library_keyboard_grab  lets go of the keyboard grab the library takes
//                        in fullscreen, so that our own key connection can take it.
//   flush_display        sends the requests the library has queued (a blit's
//                        image) to the X server now, rather than at its input
//                        thread's next round, up to 10 ms later.
//   LibraryXLock         holds the library's X lock while it lives, the lock the
//                        input thread holds as it calls the keyboard callback; its
//                        count is changed under the mutex (XUNLOCK's is not).
//
// Who calls it, on which thread
//   prepare_game_window: start-up, before allegro_init (the size is set inside it). x_key_down: the keyboard
//   callback, on the library's input thread (which holds the library's lock, taken
//   again here: it counts). The others: the display, on the thread that owns it,
//   after a screen mode is set, and the key connection (x_key_events.h). They use the library's own X connection under the
//   library's lock, ignore X errors of their own (a window gone meanwhile) and do
//   nothing (x_key_down says up) when the library has no X display. LibraryXLock:
//   any thread, nested or not; without an X display it guards nothing.
#pragma once

inline constexpr const char* game_window_title = "Vexmoor";

void prepare_game_window();
void take_keyboard_focus();
void keep_pointer();
void put_pointer_back();
bool x_key_down(int scancode);

struct GameWindows {
    unsigned long top = 0, drawing = 0, fullscreen = 0;  // X window ids, 0 for none
};
GameWindows game_windows();
void release_library_keyboard_grab();
void flush_display();

class LibraryXLock {
public:
    LibraryXLock();
    ~LibraryXLock();
    LibraryXLock(const LibraryXLock&) = delete;
    LibraryXLock& operator=(const LibraryXLock&) = delete;
};
