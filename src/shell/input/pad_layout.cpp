// The pads' layout: a reading and what the pad did before, into controls and host keys.
#include "shell/input/pad_layout.h"

namespace {

bool down(uint16_t buttons, PadButton b) { return (buttons & pad_button_bit(b)) != 0; }

}  // namespace

PadAction lay_out_pad(const PadReading& now, PadMemory& memory, bool second_pad,
                      std::chrono::steady_clock::time_point when, bool& pause_asked) {
    const uint16_t held = now.buttons;
    // Down now but not in the last reading. This must be worked out before memory.buttons is
    // overwritten, or no press would ever show.
    const uint16_t went_down = held & static_cast<uint16_t>(~memory.buttons);
    memory.buttons = held;
    auto is_down = [&](PadButton b) { return down(held, b); };
    auto pressed = [&](PadButton b) { return down(went_down, b); };

    // Decided only on the press, from this same reading: a shoulder that arrives together with
    // east counts, one that arrives later leaves east firing.
    if (pressed(PadButton::east)) memory.east_saves = is_down(PadButton::right_shoulder);
    if (pressed(PadButton::west)) memory.west_loads = is_down(PadButton::right_shoulder);
    if (pressed(PadButton::start)) memory.start_for_two = second_pad || is_down(PadButton::left_shoulder);
    if (pressed(PadButton::right_stick)) {
        // Flipped before the choice below: from false, the first click holds pause and the next
        // holds resume.
        pause_asked = !pause_asked;
        memory.click_holds = pause_asked ? Control::pause : Control::resume;
        memory.clicked = true;
        memory.click_since = when;
    }
    const bool click_held_on = memory.clicked && when - memory.click_since < click_hold_time;
    const bool saving = is_down(PadButton::east) && memory.east_saves;
    const bool loading = is_down(PadButton::west) && memory.west_loads;

    PadAction action;
    auto give = [&](Control c) { action.controls |= control_bit(c); };
    if (is_down(PadButton::dpad_left) || now.left_x <= -stick_dead_zone) give(Control::left);
    if (is_down(PadButton::dpad_right) || now.left_x >= stick_dead_zone) give(Control::right);
    if (is_down(PadButton::south) || is_down(PadButton::north) || (is_down(PadButton::east) && !saving) ||
        (is_down(PadButton::west) && !loading))
        give(Control::fire);

    // Back pressed first still gives coin in the readings before start joins it.
    const bool chord = is_down(PadButton::back) && is_down(PadButton::start);
    if (!chord) {
        memory.chord_timed = false;
        if (is_down(PadButton::back)) give(Control::coin);
        if (is_down(PadButton::start)) give(memory.start_for_two ? Control::start2 : Control::start1);
    } else if (!memory.chord_timed) {
        memory.chord_timed = true;
        // Set only by the first reading with both down, so the time runs from there; letting go of
        // either clears chord_timed and the next chord counts from zero.
        memory.chord_since = when;
    }
    if (is_down(PadButton::guide) || (chord && when - memory.chord_since >= back_and_start_quit_time))
        give(Control::quit);
    if (is_down(PadButton::right_stick) || click_held_on) give(memory.click_holds);
    // A click let go of after 20 ms still holds its control until 50 ms, and no button change
    // marks that end, so another reading is needed. While the stick stays down, its release will
    // bring the change.
    action.timed = chord || (click_held_on && !is_down(PadButton::right_stick));

    if (now.left_trigger >= trigger_held_at) action.host_keys |= host_key_bit(HostKey::rewind);
    if (now.right_trigger >= trigger_held_at) action.host_keys |= host_key_bit(HostKey::fast_forward);
    if (saving) action.host_keys |= host_key_bit(HostKey::save_state);
    if (loading) action.host_keys |= host_key_bit(HostKey::load_state);
    return action;
}
