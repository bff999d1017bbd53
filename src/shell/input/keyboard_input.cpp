#include "shell/input/keyboard_input.h"

#include <allegro.h>

#include <array>
#include <atomic>
#include <optional>

#include "board/controls.h"
#include "shell/input/gamepad_input.h"
#include "shell/screen/x_window.h"

namespace {

std::optional<Control> control_of(int scancode) {
    switch (scancode) {
        case KEY_3: return Control::coin;
        case KEY_1: return Control::start1;
        case KEY_2: return Control::start2;
        case KEY_LEFT: return Control::left;
        case KEY_RIGHT: return Control::right;
        case KEY_LCONTROL:
        case KEY_RCONTROL: return Control::fire;
        case KEY_T: return Control::tilt;
        case KEY_ESC: return Control::quit;
        case KEY_F1: return Control::pause;
        case KEY_F2: return Control::resume;
        default: return std::nullopt;
    }
}

// Enter is a host key only with Alt held.
std::optional<HostKey> host_key_of(int scancode, bool alt) {
    switch (scancode) {
        case KEY_F11: return HostKey::screen_mode;
        case KEY_ENTER:
        case KEY_ENTER_PAD: return alt ? std::optional(HostKey::screen_mode) : std::nullopt;
        case KEY_F5: return HostKey::save_state;
        case KEY_F6: return HostKey::next_slot;
        case KEY_F7: return HostKey::load_state;
        case KEY_F12: return HostKey::screenshot;
        case KEY_BACKSPACE: return HostKey::rewind;
        case KEY_TAB: return HostKey::fast_forward;
        default: return std::nullopt;
    }
}

// Which keys are down, as this callback has seen them: two keys share a control
// (the Ctrl keys), and Alt must be known when Enter comes. Written on the input
// thread; atomic, so that a test feeding keys from a thread of its own beside a
// running input thread makes no data race.
std::array<std::atomic<bool>, KEY_MAX> down{};

// Every key is let go of when the window changes mode (the window loses the
// keyboard focus), and the X server goes on repeating a switch key the player still
// holds, so its next repeat would look like a new press and switch the screen back.
// A release of a switch key that the X server still has down is not the player's;
// until the player lets go of it, its presses ask for nothing. Used on the input
// thread.
std::atomic<KeyStateProbe> key_still_down{x_key_down};
std::array<std::atomic<bool>, KEY_MAX> held_through_switch{};

ControlSet keyboard_controls() {
    ControlSet set = 0;
    for (int k = 0; k < KEY_MAX; ++k)
        if (down[k])
            if (const auto c = control_of(k))
                set |= control_bit(*c);
    return set;
}

}  // namespace

void keyboard_event(int scancode) {
    const bool pressed = (scancode & 0x80) == 0;
    const int k = scancode & 0x7F;
    if (k <= 0 || k >= KEY_MAX)
        return;
    const bool was_down = down[k].exchange(pressed);
    const bool alt = down[KEY_ALT] || down[KEY_ALTGR];
    // A release of Enter clears the screen-mode bit whether or not Alt is still
    // down; nothing acts on that bit being held.
    if (const auto host = host_key_of(k, alt || !pressed)) {
        if (!pressed) {
            let_go_host_key(HostKeySource::keyboard, *host);
            if (*host == HostKey::screen_mode) held_through_switch[k] = key_still_down.load()(k);
        } else if (*host == HostKey::screen_mode) {
            if (!was_down && !held_through_switch[k]) count_host_key_press(*host);
        } else if (!was_down) {  // a held key repeats its press; it acts once
            hold_host_key(HostKeySource::keyboard, *host);
        }
    }
    if (const auto c = control_of(k)) {
        set_controls(ControlSource::keyboard, keyboard_controls());
        // The pad's pause toggle gives the other of the two from here on.
        if (pressed && !was_down && (*c == Control::pause || *c == Control::resume))
            note_pause_request(*c == Control::pause);
    }
}
END_OF_FUNCTION(keyboard_event)

void release_all_keys() {
    for (int k = 1; k < KEY_MAX; ++k)
        if (down[k]) keyboard_event(k | 0x80);
}

void install_keyboard_controls() {
    LOCK_FUNCTION(keyboard_event);
    LOCK_VARIABLE(down);
    keyboard_lowlevel_callback = keyboard_event;
}

void set_key_state_probe(KeyStateProbe probe) { key_still_down = probe; }
