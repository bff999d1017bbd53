#include "shell/input/x_key_events.h"

#include <allegro.h>
#include <xalleg.h>
#include <X11/XKBlib.h>

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

#include "cpu/cpu.h"
#include "shell/events/host_events.h"
#include "shell/input/keyboard_input.h"
#include "shell/screen/display.h"
#include "shell/screen/lost_display.h"
#include "shell/screen/x_window.h"

namespace {

constexpr long key_event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;

std::atomic<Display*> own{nullptr};
int own_fd = -1;  // its socket, a source of the host's events while the keys are read
std::atomic<bool> windows_changed{false};
// Whether the windows were followed last in fullscreen: 0 in a window, 1 in
// fullscreen, -1 before the first time.
std::atomic<int> followed_mode{-1};

// X keycode -> the library's scancode (0: none), as the library mapped them when
// its keyboard was installed. Written before the connection becomes a source.
std::array<uint8_t, 256> scancode_of{};
// The keys down as this connection has seen them: a press of a key already down is
// the X server's repeat, which goes to keyboard_event as the library's did but asks
// for no look, so a held key does not hand half-drawn frames to the screen. The
// host's events' thread only, once the connection is a source.
std::array<bool, 256> key_down{};

std::atomic<XErrorHandler> other_errors{nullptr};

// Errors of our own requests (a window gone as we select on it) are ignored; any
// other connection's go to the handler that was there before.
int filter_x_error(Display* d, XErrorEvent* e) {
    if (d == own.load(std::memory_order_acquire)) return 0;
    const XErrorHandler other = other_errors.load(std::memory_order_acquire);
    return other != nullptr ? other(d, e) : 0;
}

void take_library_key_map() {
    const LibraryXLock lock;
    for (int code = 0; code < 256; ++code) {
        const int s = _xwin.keycode_to_scancode[code];
        scancode_of[code] = static_cast<uint8_t>(s > 0 && s < KEY_MAX ? s : 0);
    }
}

void set_library_callback(void (*callback)(int)) {
    const LibraryXLock lock;  // the library calls it from its input thread under this lock
    keyboard_lowlevel_callback = callback;
}

// The key-state probe of keyboard_input.h, on the host's events' thread: the
// keyboard's state as the X server has it.
bool key_down_on_server(int scancode) {
    Display* d = own.load(std::memory_order_relaxed);
    char keys[32];
    if (!XQueryKeymap(d, keys)) return false;
    for (int code = 0; code < 256; ++code)
        if (scancode_of[code] == scancode && ((keys[code / 8] >> (code % 8)) & 1)) return true;
    return false;
}

// A release that the X server's key repeat pairs with a press of the same key at
// the same time (when it cannot leave the releases out itself): the key stays down.
bool repeat_follows(Display* d, const XKeyEvent& release) {
    if (XEventsQueued(d, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(d, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

void let_go_of_every_key() {
    key_down = {};
    release_all_keys();
    raise_pending(pending_input);
}

void handle(Display* d, const XEvent& e) {
    if (e.type == KeyPress || e.type == KeyRelease) {
        if (e.type == KeyRelease && repeat_follows(d, e.xkey)) return;
        const unsigned code = e.xkey.keycode & 0xFF;
        const int scancode = scancode_of[code];
        if (scancode == 0) return;
        const bool press = e.type == KeyPress;
        const bool changed = key_down[code] != press;
        key_down[code] = press;
        keyboard_event(press ? scancode : scancode | 0x80);
        if (changed) raise_pending(pending_input);
    } else if (e.type == FocusOut) {
        let_go_of_every_key();
    }
}

// True when the X server has closed the connection: readable, with nothing to read.
bool closed_by_server(int fd) {
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Every event Xlib has queued, read or not yet read from the socket.
void take_queued_events() {
    Display* const d = own.load(std::memory_order_relaxed);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        handle(d, e);
    }
}

// The source's function: the connection's socket is ready.
void take_key_events(short revents) {
    if ((revents & (POLLHUP | POLLERR)) || ((revents & POLLIN) && closed_by_server(own_fd)))
        meet_lost_display();  // the program's end, from here
    take_queued_events();
}

// After a wake-up: a switch of the screen mode lets go of every key, and the events
// that the windows' XSync queued are taken.
void take_window_changes() {
    if (windows_changed.exchange(false, std::memory_order_acq_rel)) let_go_of_every_key();
    take_queued_events();
}

// At the start and after each screen mode is set, on the thread that owns the
// display: the windows selected again, the keyboard grab the library takes in
// fullscreen taken over by our connection (a grab sends every key to one client),
// and, at a switch between the window and fullscreen, every held key let go of, as
// the library does. The first mode only shows the window our connection already
// follows: a key pressed as it appears is the player's, and is kept.
void follow_screen_mode() {
    Display* const d = own.load(std::memory_order_acquire);
    if (d == nullptr || display_lost()) return;
    const GameWindows w = game_windows();
    if (w.fullscreen != 0) release_library_keyboard_grab();
    for (const unsigned long window : {w.top, w.drawing})
        if (window != 0) XSelectInput(d, window, key_event_mask);
    if (w.fullscreen != 0) XGrabKeyboard(d, w.fullscreen, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(d, False);  // may queue events: the host's events are woken to take them
    const int mode = w.fullscreen != 0 ? 1 : 0;
    const int before = followed_mode.exchange(mode);
    if (before >= 0 && before != mode) windows_changed.store(true, std::memory_order_release);
    wake_host_events();
}

}  // namespace

bool start_x_key_events() {
    if (own_fd >= 0 || _xwin.display == nullptr) return false;
    Display* const d = XOpenDisplay(DisplayString(_xwin.display));
    if (d == nullptr) return false;
    static const bool filter_installed = [] {
        // The handler before ours (Xlib's default, which ends the program) takes the
        // other connections' errors from the store on.
        other_errors.store(XSetErrorHandler(filter_x_error), std::memory_order_release);
        return true;
    }();
    (void)filter_installed;
    own.store(d, std::memory_order_release);
    own_fd = ConnectionNumber(d);
    Bool detectable = False;
    (void)XkbSetDetectableAutoRepeat(d, True, &detectable);
    take_library_key_map();
    set_key_state_probe(key_down_on_server);
    key_down = {};
    windows_changed.store(false);
    followed_mode.store(-1);
    set_library_callback(nullptr);
    follow_screen_mode();
    set_screen_mode_listener(follow_screen_mode);
    add_host_event_source({own_fd, take_key_events, take_window_changes});
    return true;
}

void stop_x_key_events() {
    if (own_fd < 0) return;
    set_screen_mode_listener(nullptr);
    remove_host_event_source(own_fd);
    own_fd = -1;
    Display* const d = own.load(std::memory_order_relaxed);
    set_key_state_probe(x_key_down);
    if (!display_lost()) {
        set_library_callback(keyboard_event);
        XCloseDisplay(d);
    }
    own.store(nullptr, std::memory_order_release);
}
