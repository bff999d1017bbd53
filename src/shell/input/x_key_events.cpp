#include "shell/input/x_key_events.h"

#include <allegro.h>
#include <xalleg.h>
#include <X11/XKBlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "cpu/cpu.h"
#include "shell/input/keyboard_input.h"
#include "shell/screen/display.h"
#include "shell/screen/display_loss.h"
#include "shell/screen/x_window.h"

namespace {

constexpr long key_event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;

std::atomic<Display*> own{nullptr};
int wake_fd = -1;  // an eventfd: the stop, or new windows to follow
std::thread reader;
std::atomic<bool> stopping{false};
std::atomic<bool> windows_changed{false};

// X keycode -> the library's scancode (0: none), as the library mapped them when
// its keyboard was installed. Written before the thread starts.
std::array<uint8_t, 256> scancode_of{};
// The keys down as this connection has seen them: a press of a key already down is
// the X server's repeat, which goes to keyboard_event as the library's did but asks
// for no look, so a held key does not hand half-drawn frames to the screen. Our
// thread only.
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

// The key-state probe of keyboard_input.h, on our thread: the keyboard's state as
// the X server has it.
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

void read_keys() {
    Display* const d = own.load(std::memory_order_relaxed);
    const int x_fd = ConnectionNumber(d);
    for (;;) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            handle(d, e);
        }
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (stopping.load(std::memory_order_acquire)) return;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            (void)!read(wake_fd, &count, sizeof count);
        }
        if (windows_changed.exchange(false, std::memory_order_acq_rel)) let_go_of_every_key();
        if ((fds[0].revents & (POLLHUP | POLLERR)) || ((fds[0].revents & POLLIN) && closed_by_server(x_fd))) {
            meet_lost_display();  // the program's end, from here
        }
    }
}

void wake_reader() {
    const uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
}

// After each screen mode is set, on the thread that owns the display: the windows
// selected again, the keyboard grab the library takes in fullscreen taken over by
// our connection (a grab sends every key to one client), and every held key let
// go of, as the library does.
void follow_screen_mode() {
    Display* const d = own.load(std::memory_order_acquire);
    if (d == nullptr || display_lost()) return;
    const GameWindows w = game_windows();
    if (w.fullscreen != 0) release_library_keyboard_grab();
    for (const unsigned long window : {w.top, w.drawing})
        if (window != 0) XSelectInput(d, window, key_event_mask);
    if (w.fullscreen != 0) XGrabKeyboard(d, w.fullscreen, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(d, False);  // may queue events: the reader is woken to take them
    windows_changed.store(true, std::memory_order_release);
    wake_reader();
}

}  // namespace

bool start_x_key_events() {
    if (reader.joinable() || _xwin.display == nullptr) return false;
    Display* const d = XOpenDisplay(DisplayString(_xwin.display));
    if (d == nullptr) return false;
    wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) {
        XCloseDisplay(d);
        return false;
    }
    static const bool filter_installed = [] {
        // The handler before ours (Xlib's default, which ends the program) takes the
        // other connections' errors from the store on.
        other_errors.store(XSetErrorHandler(filter_x_error), std::memory_order_release);
        return true;
    }();
    (void)filter_installed;
    own.store(d, std::memory_order_release);
    Bool detectable = False;
    (void)XkbSetDetectableAutoRepeat(d, True, &detectable);
    take_library_key_map();
    set_key_state_probe(key_down_on_server);
    key_down = {};
    stopping.store(false);
    windows_changed.store(false);
    set_library_callback(nullptr);
    follow_screen_mode();
    set_screen_mode_listener(follow_screen_mode);
    reader = std::thread(read_keys);
    return true;
}

void stop_x_key_events() {
    if (!reader.joinable()) return;
    set_screen_mode_listener(nullptr);
    stopping.store(true, std::memory_order_release);
    wake_reader();
    reader.join();
    Display* const d = own.load(std::memory_order_relaxed);
    set_key_state_probe(x_key_down);
    if (!display_lost()) {
        set_library_callback(keyboard_event);
        XCloseDisplay(d);
    }
    own.store(nullptr, std::memory_order_release);
    close(wake_fd);
    wake_fd = -1;
}
