#include "shell/input/gamepad_input.h"

#include <allegro.h>

#include "board/controls.h"

namespace {

bool pad_present = false;

bool button_down(const JOYSTICK_INFO& pad, int b) { return b < pad.num_buttons && pad.button[b].b != 0; }

ControlSet pad_controls(const JOYSTICK_INFO& pad) {
    ControlSet set = 0;
    if (pad.num_sticks > 0 && pad.stick[0].num_axis > 0) {
        // d1 / d2 are the driver's digital view of the axis: past its threshold
        // towards the negative (left) or the positive (right) end.
        const JOYSTICK_AXIS_INFO& x = pad.stick[0].axis[0];
        if (x.d1) set |= control_bit(Control::left);
        if (x.d2) set |= control_bit(Control::right);
    }
    for (int b = 0; b <= 3; ++b)
        if (button_down(pad, b)) set |= control_bit(Control::fire);
    if (button_down(pad, 6)) set |= control_bit(Control::coin);
    if (button_down(pad, 7)) set |= control_bit(Control::start1);
    return set;
}

}  // namespace

void install_gamepad() {
    // Without a device the library falls back to its "none" driver and still
    // returns 0; only the count tells.
    pad_present = install_joystick(JOY_TYPE_AUTODETECT) == 0 && num_joysticks > 0;
}

void poll_gamepad() {
    if (!pad_present) return;
    (void)poll_joystick();
    set_controls(ControlSource::gamepad, pad_controls(joy[0]));
}
