#include "shell/screen/x_window.h"

#include <allegro.h>
#include <xalleg.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "board/picture.h"
#include "shell/screen/display.h"

namespace {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Runs `call` with the library's display under its lock. The library's own earlier
// requests are synced first, so that only errors of ours are ignored.
template <typename Call>
void with_display(Call call) {
    if (_xwin.display == nullptr) return;
    const LibraryXLock lock;
    XSync(_xwin.display, False);
    const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    call(_xwin.display);
    XSync(_xwin.display, False);
    XSetErrorHandler(previous);
}

struct ScreenPoint {
    int x, y;
};
std::optional<ScreenPoint> kept_pointer;

}  // namespace

std::string window_failure_detail() {
    const char* const named = std::getenv("DISPLAY");
    if (named == nullptr || *named == '\0') return "no X display: DISPLAY is not set";
    Display* const reached = XOpenDisplay(named);
    if (reached == nullptr) {
        // The name itself only when it is plain text, which the terminal shows as it is.
        const std::string_view name = named;
        const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
        return plain ? "the X server of DISPLAY=" + std::string(name) + " could not be reached"
                     : std::string("the X server named by DISPLAY could not be reached");
    }
    XCloseDisplay(reached);
    if (allegro_error[0] == '\0') return "the library gave no reason";
    return std::string("the library said: ") + allegro_error;
}

LibraryXLock::LibraryXLock() {
    if (_xwin.mutex) _unix_lock_mutex(_xwin.mutex);
    _xwin.lock_count = _xwin.lock_count + 1;  // volatile: no ++ in C++20
}

LibraryXLock::~LibraryXLock() {
    _xwin.lock_count = _xwin.lock_count - 1;
    if (_xwin.mutex) _unix_unlock_mutex(_xwin.mutex);
}

namespace {

int (*library_window_creator)() = nullptr;

// The library's own window maker, then the windows it made (unmapped yet) brought
// to the size the display opens them at. Runs inside allegro_init, under the
// library's lock.
int create_game_window() {
    const int result = library_window_creator();
    Display* const d = _xwin.display;
    if (result == 0 && d != nullptr) {
        const int s = window_scale(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
        const unsigned w = static_cast<unsigned>(picture_width * s), h = static_cast<unsigned>(picture_height * s);
        for (const Window window : {_xwin.wm_window, _xwin.window})
            if (window != None) XResizeWindow(d, window, w, h);
        XSync(d, False);  // at its size before the start goes on
    }
    return result;
}

}  // namespace

void prepare_game_window() {
    xwin_set_window_name("vexmoor", "Vexmoor");
    if (library_window_creator == nullptr) {
        library_window_creator = _xwin_window_creator;
        _xwin_window_creator = create_game_window;
    }
}

void take_keyboard_focus() {
    with_display([](Display* d) {
        const Window w = _xwin.wm_window;
        XWindowAttributes a;
        if (w == None || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return;
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    });
}

void keep_pointer() {
    with_display([](Display* d) {
        Window root = None, child = None;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned buttons = 0;
        if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &buttons))
            kept_pointer = ScreenPoint{x, y};
    });
}

void put_pointer_back() {
    if (!kept_pointer) return;
    const ScreenPoint p = *kept_pointer;
    kept_pointer.reset();
    with_display([p](Display* d) { XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, p.x, p.y); });
}

bool x_key_down(int scancode) {
    KeySym sym = NoSymbol;
    switch (scancode) {
        case KEY_F11: sym = XK_F11; break;
        case KEY_ENTER: sym = XK_Return; break;
        case KEY_ENTER_PAD: sym = XK_KP_Enter; break;
        default: return false;
    }
    bool down = false;
    with_display([&](Display* d) {
        const KeyCode code = XKeysymToKeycode(d, sym);
        char keys[32];
        if (code != 0 && XQueryKeymap(d, keys)) down = (keys[code / 8] >> (code % 8)) & 1;
    });
    return down;
}

GameWindows game_windows() {
    GameWindows w;
    with_display([&w](Display*) {
        w.top = _xwin.wm_window;
        w.drawing = _xwin.window;
        w.fullscreen = _xwin.fs_window;
    });
    return w;
}

void release_library_keyboard_grab() {
    with_display([](Display* d) {
        if (!_xwin.keyboard_grabbed) return;
        XUngrabKeyboard(d, CurrentTime);
        _xwin.keyboard_grabbed = 0;  // the library then has none to let go of
    });
}

void flush_display() {
    if (_xwin.display == nullptr) return;
    const LibraryXLock lock;
    XFlush(_xwin.display);
}
