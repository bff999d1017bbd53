// The gamepads through SDL: the pads open, their readings, and their sources among
// the host's events.
#include "shell/input/gamepad_input.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/controls.h"
#include "cpu/cpu.h"
#include "shell/events/host_events.h"
#include "shell/input/host_keys.h"
#include "shell/input/pad_layout.h"
#include "shell/screen/presenter.h"
#include "shell/sdl/sdl_subsystems.h"

namespace {

constexpr Uint32 pad_subsystems = SDL_INIT_GAMECONTROLLER;  // brings the joystick and events in
// A pad is read again this soon while it has no device to wait on, and while
// something of it runs on time (the quit chord, a click's least hold); else the
// pads wait for their own devices, and SDL is asked this often whether a pad has
// come or gone.
constexpr std::chrono::microseconds interval_reading{1000};
constexpr std::chrono::microseconds interval_waiting{500000};
// The longest pad name shown; SDL's names are 128 bytes at most.
constexpr std::size_t shown_name_length = 48;

struct Pad {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;  // a pad SDL maps, else
    SDL_Joystick* joystick = nullptr;          // a plain joystick
    int number = 0;                            // 0 for the first connected, 1 for the second, ...
    int device = -1;  // our own handle on its device, readable when it has news; -1: none
    PadMemory memory;
};

int timer_fd = -1;  // a timerfd, armed at each service for the next
bool sdl_open = false;
bool first_service = true;
std::vector<Pad> pads;
std::vector<SDL_JoystickID> refused;  // devices SDL would not open: not tried again
bool read_soon = false;  // a pad has no device to wait on, or something of it runs on time
ControlSet controls_given = 0;
HostKeySet host_keys_given = 0;
std::atomic<bool> pause_asked{false};

// The buttons as SDL names them, in PadButton's order.
constexpr SDL_GameControllerButton sdl_buttons[pad_button_count] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

SDL_Joystick* joystick_of(const Pad& pad) {
    return pad.controller ? SDL_GameControllerGetJoystick(pad.controller) : pad.joystick;
}

PadReading read_controller(SDL_GameController* c) {
    PadReading r;
    for (int b = 0; b < pad_button_count; ++b)
        if (SDL_GameControllerGetButton(c, sdl_buttons[b])) r.buttons |= static_cast<uint16_t>(1u << b);
    r.left_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    r.left_trigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    r.right_trigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    return r;
}

// A plain joystick: its first axis the stick, its first hat the d-pad, every button south.
PadReading read_joystick(SDL_Joystick* j) {
    PadReading r;
    if (SDL_JoystickNumAxes(j) > 0) r.left_x = SDL_JoystickGetAxis(j, 0);
    if (SDL_JoystickNumHats(j) > 0) {
        const Uint8 hat = SDL_JoystickGetHat(j, 0);
        if (hat & SDL_HAT_LEFT) r.buttons |= pad_button_bit(PadButton::dpad_left);
        if (hat & SDL_HAT_RIGHT) r.buttons |= pad_button_bit(PadButton::dpad_right);
    }
    for (int b = 0, n = SDL_JoystickNumButtons(j); b < n; ++b)
        if (SDL_JoystickGetButton(j, b)) r.buttons |= pad_button_bit(PadButton::south);
    return r;
}

// A device's name as a line of the message: printable ASCII, anything else a '?',
// at most shown_name_length characters.
std::string shown_name(const char* name) {
    std::string shown;
    for (const char* p = name ? name : ""; *p != '\0' && shown.size() < shown_name_length; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return shown.empty() ? std::string("unnamed") : shown;
}

int free_number() {
    for (int n = 0;; ++n)
        if (std::none_of(pads.begin(), pads.end(), [n](const Pad& p) { return p.number == n; })) return n;
}

void service_once();

void take_device(short) { service_once(); }

// A handle of our own on the pad's device, a source of the host's events: the
// kernel queues every event for every reader of an event device (or a hidraw
// node), so it becomes readable exactly when SDL has something to read. None where
// SDL names no device or it cannot be opened; that pad is read at
// interval_reading then.
int watch_device(SDL_Joystick* joystick) {
    const char* path = SDL_JoystickPath(joystick);
    const int fd = path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd >= 0) add_host_event_source({fd, take_device, nullptr});
    return fd;
}

// Out of the host's events before it is closed, so that no poll ever holds a
// descriptor closed or opened again for something else.
void forget_device(Pad& pad) {
    if (pad.device < 0) return;
    remove_host_event_source(pad.device);
    close(pad.device);
    pad.device = -1;
}

// What came on our own handle is only a wake-up: read and dropped. A device that
// has gone (ENODEV) would wake every poll from then on: its handle is closed, and
// the pad read at interval_reading until SDL has seen it go.
void drain(Pad& pad) {
    char events[64 * 24];
    ssize_t got;
    while ((got = read(pad.device, events, sizeof events)) > 0) {
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) forget_device(pad);
}

void close_pad(Pad& pad) {
    forget_device(pad);
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    if (pad.joystick) SDL_JoystickClose(pad.joystick);
    pad.controller = nullptr;
    pad.joystick = nullptr;
}

// The pads open made to match SDL's devices: the new ones opened, the gone closed.
void follow_devices() {
    for (auto it = pads.begin(); it != pads.end();) {
        if (SDL_JoystickGetAttached(joystick_of(*it))) {
            ++it;
            continue;
        }
        close_pad(*it);
        it = pads.erase(it);
        show_message("pad removed");
    }
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0 || std::any_of(pads.begin(), pads.end(), [id](const Pad& p) { return p.id == id; }) ||
            std::find(refused.begin(), refused.end(), id) != refused.end())
            continue;
        Pad pad;
        pad.id = id;
        const char* name = nullptr;
        if (SDL_IsGameController(i)) {
            pad.controller = SDL_GameControllerOpen(i);
            if (pad.controller) name = SDL_GameControllerName(pad.controller);
        } else {
            pad.joystick = SDL_JoystickOpen(i);
            if (pad.joystick) name = SDL_JoystickName(pad.joystick);
        }
        if (!pad.controller && !pad.joystick) {
            refused.push_back(id);
            continue;
        }
        pad.number = free_number();
        pad.device = watch_device(joystick_of(pad));
        show_message("pad connected: " + shown_name(name));
        pads.push_back(pad);
    }
}

// The buttons each pad has pressed since the last service, by SDL's events: a
// press let go of again before the pad's state is read still counts once.
struct Tapped {
    SDL_JoystickID id;
    uint16_t as_controller;  // the buttons of the layout, for a pad SDL maps
    bool as_joystick;        // any button, for a plain joystick
};
std::vector<Tapped> tapped;

Tapped& taps_for(SDL_JoystickID id) {
    for (Tapped& t : tapped)
        if (t.id == id) return t;
    return tapped.emplace_back(Tapped{id, 0, false});
}

uint16_t taps_of(const Pad& pad) {
    for (const Tapped& t : tapped)
        if (t.id == pad.id) return pad.controller ? t.as_controller : t.as_joystick ? pad_button_bit(PadButton::south) : 0;
    return 0;
}

// Every event taken from SDL's queue (only the ones below are let into it): the
// buttons pressed noted, and whether a device came or went.
bool take_events() {
    bool devices_changed = false;
    tapped.clear();
    SDL_Event events[16];
    int n;
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int k = 0; k < n; ++k) {
            const SDL_Event& e = events[k];
            if (e.type == SDL_JOYDEVICEADDED || e.type == SDL_JOYDEVICEREMOVED) devices_changed = true;
            if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < pad_button_count)
                taps_for(e.cbutton.which).as_controller |= static_cast<uint16_t>(1u << e.cbutton.button);
            if (e.type == SDL_JOYBUTTONDOWN) taps_for(e.jbutton.which).as_joystick = true;
        }
    return devices_changed;
}

// SDL's joystick and game-controller subsystems opened (buttons by their place, SDL's
// signal handlers off: sdl_subsystems.h); false when SDL refuses.
bool open_gamepads() {
    if (sdl_open) return true;
    if (!open_sdl_subsystems(pad_subsystems)) return false;
    // Of the joysticks' and controllers' events only pads coming and going and
    // buttons going down go into SDL's queue; the rest of their state is read as it
    // is at each service.
    for (Uint32 type = SDL_JOYAXISMOTION; type < SDL_FINGERDOWN; ++type)
        if (type != SDL_JOYDEVICEADDED && type != SDL_JOYDEVICEREMOVED && type != SDL_JOYBUTTONDOWN &&
            type != SDL_CONTROLLERBUTTONDOWN)
            (void)SDL_EventState(type, SDL_IGNORE);
    sdl_open = true;
    first_service = true;
    return true;
}

// Every pad closed, all they held let go of, and SDL's subsystems closed.
void close_gamepads() {
    if (!sdl_open) return;
    for (Pad& pad : pads) close_pad(pad);
    pads.clear();
    refused.clear();
    controls_given = 0;
    host_keys_given = 0;
    read_soon = false;
    set_controls(ControlSource::gamepad, 0);
    set_host_keys(HostKeySource::gamepad, 0);
    close_sdl_subsystems(pad_subsystems);
    sdl_open = false;
}

// SDL's pads read once: pads that came opened, pads that went closed, every pad's
// state laid out and the gamepad's controls and host keys set from them. True when
// what the board or the host sees has changed.
bool service_gamepads() {
    if (!sdl_open) return false;
    for (Pad& pad : pads)
        if (pad.device >= 0) drain(pad);  // before SDL reads: what comes after wakes the next wait
    SDL_JoystickUpdate();
    if (take_events() || first_service) follow_devices();
    first_service = false;

    const auto now = std::chrono::steady_clock::now();
    bool asked = pause_asked.load(std::memory_order_relaxed);
    const bool asked_before = asked;
    ControlSet controls = 0;
    HostKeySet host_keys = 0;
    read_soon = false;
    for (Pad& pad : pads) {
        PadReading reading = pad.controller ? read_controller(pad.controller) : read_joystick(pad.joystick);
        reading.buttons |= taps_of(pad);
        const PadAction action = lay_out_pad(reading, pad.memory, pad.number == 1, now, asked);
        controls |= action.controls;
        host_keys |= action.host_keys;
        read_soon = read_soon || action.timed || pad.device < 0;
    }
    if (asked != asked_before) pause_asked.store(asked, std::memory_order_relaxed);
    const bool changed = controls != controls_given || host_keys != host_keys_given;
    if (controls != controls_given) set_controls(ControlSource::gamepad, controls);
    if (host_keys != host_keys_given) set_host_keys(HostKeySource::gamepad, host_keys);
    controls_given = controls;
    host_keys_given = host_keys;
    return changed;
}

// The timer set for the next service: soon while a pad needs reading, else in half
// a second (a pad's device ends the wait sooner).
void arm_timer(std::chrono::nanoseconds after) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(after);
    itimerspec next{};
    next.it_value.tv_sec = s.count();
    next.it_value.tv_nsec = std::max<long>(1, (after - s).count());
    (void)timerfd_settime(timer_fd, 0, &next, nullptr);
}

void stop_timer() {
    if (timer_fd < 0) return;
    remove_host_event_source(timer_fd);
    close(timer_fd);
    timer_fd = -1;
}

// A service, on the host's events' thread: the first opens SDL's subsystems there (SDL
// wants its joysticks' events pumped on the thread that started them); without
// them there are no pads this run, and nothing is asked again.
void service_once() {
    if (!sdl_open && !open_gamepads()) {
        stop_timer();
        return;
    }
    if (service_gamepads()) raise_pending(pending_input);
    arm_timer(read_soon ? interval_reading : interval_waiting);
}

void take_timer(short) {
    uint64_t expired;
    (void)!read(timer_fd, &expired, sizeof expired);
    service_once();
}

void end_gamepads() {
    stop_timer();
    close_gamepads();
}

// At exit: the pads closed on the thread that serviced them, or here when it no
// longer runs.
void stop_gamepads() {
    if (!run_on_host_events(end_gamepads)) end_gamepads();
}

}  // namespace

void note_pause_request(bool pause) { pause_asked.store(pause, std::memory_order_relaxed); }

void start_gamepads() {
    if (timer_fd >= 0) return;
    timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer_fd < 0) return;
    arm_timer(std::chrono::nanoseconds(0));  // the first service at once
    add_host_event_source({timer_fd, take_timer, nullptr});
    std::atexit(stop_gamepads);
}
