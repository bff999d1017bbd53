#include "shell/keyboard_input.h"

#include <allegro.h>

#include <array>
#include <optional>

#include "board/controls.h"

std::atomic<bool> screen_mode_switch_requested{false};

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

// Which keys are down, as this callback has seen them: two keys share a control
// (the Ctrl keys), and Alt must be known when Enter comes. Touched only on the
// library's input thread.
std::array<bool, KEY_MAX> down{};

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
    const bool was_down = down[k];
    down[k] = pressed;
    // A held key repeats its press; the switch happens once per press.
    if (pressed && !was_down) {
        const bool alt = down[KEY_ALT] || down[KEY_ALTGR];
        if (k == KEY_F11 || ((k == KEY_ENTER || k == KEY_ENTER_PAD) && alt))
            screen_mode_switch_requested.store(true, std::memory_order_release);
    }
    if (control_of(k))
        set_controls(ControlSource::keyboard, keyboard_controls());
}
END_OF_FUNCTION(keyboard_event)

void install_keyboard_controls() {
    LOCK_FUNCTION(keyboard_event);
    LOCK_VARIABLE(down);
    keyboard_lowlevel_callback = keyboard_event;
}
