// The pads' layout on readings of our own: each part of a pad, the chords settled
// when their button goes down, the quit chord's second, the stick click's toggle.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <vector>

#include "shell/input/pad_layout.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using B = PadButton;

// Builds one pad reading from the buttons held and three axes, the rest staying as PadReading
// starts them. The axes go by position, so a case about a trigger alone still has to pass 0 for
// the stick first: with({}, 0, trigger_held_at) is the left trigger, with({}, 0, 0, 32767) the
// right.
PadReading with(std::initializer_list<PadButton> buttons, int16_t left_x = 0, int16_t left_trigger = 0,
                int16_t right_trigger = 0) {
    PadReading r;
    for (PadButton b : buttons) r.buttons |= pad_button_bit(b);
    // Negative is left and positive right. The full-left case passes -32768, which has no positive
    // counterpart in 16 bits, so it also covers the one value whose magnitude does not fit the
    // type.
    r.left_x = left_x;
    r.left_trigger = left_trigger;
    r.right_trigger = right_trigger;
    return r;
}

// Joins the control bits into the set that a case expects; an empty list gives 0, the same as
// nothing held.
ControlSet controls(std::initializer_list<Control> cs) {
    ControlSet set = 0;
    for (Control c : cs) set |= control_bit(c);
    return set;
}

HostKeySet keys(std::initializer_list<HostKey> ks) {
    HostKeySet set = 0;
    for (HostKey k : ks) set |= host_key_bit(k);
    return set;
}

// One reading and when it is taken. The time counts from the start of the case, not from the step
// before, and steps that leave it out all fall at 0 ms.
struct Step {
    PadReading reading;
    std::chrono::milliseconds at{0};
};

// A case needs at least one step, since the action checked is the one the last step returned.
// Leaving out host_keys still checks something: that no host key is held.
struct LayoutCase {
    const char* what;
    std::vector<Step> steps;  // read in turn; the last one's action is checked
    ControlSet controls;
    HostKeySet host_keys = 0;
    bool second_pad = false;
};

TEST(PadLayout, EachPartAndChord) {
    // A fixed instant instead of the real clock, so the limits can be tested to the millisecond.
    // With back and start down from 10 ms, 1009 ms is 999 ms of holding and gives nothing, while
    // 1010 ms is the full 1000 ms and gives quit.
    const Clock::time_point t0{};
    const LayoutCase cases[] = {
        {"nothing held", {{with({})}}, 0},
        {"d-pad left", {{with({B::dpad_left})}}, controls({Control::left})},
        {"d-pad right", {{with({B::dpad_right})}}, controls({Control::right})},
        {"d-pad up and down move nothing", {{with({B::dpad_up, B::dpad_down})}}, 0},
        {"stick just inside its dead zone", {{with({}, -(stick_dead_zone - 1))}}, 0},
        {"stick at its dead zone, left", {{with({}, -stick_dead_zone)}}, controls({Control::left})},
        {"stick at its dead zone, right", {{with({}, stick_dead_zone)}}, controls({Control::right})},
        {"stick full left", {{with({}, -32768)}}, controls({Control::left})},
        {"south", {{with({B::south})}}, controls({Control::fire})},
        {"east", {{with({B::east})}}, controls({Control::fire})},
        {"west", {{with({B::west})}}, controls({Control::fire})},
        {"north", {{with({B::north})}}, controls({Control::fire})},
        {"back", {{with({B::back})}}, controls({Control::coin})},
        {"start", {{with({B::start})}}, controls({Control::start1})},
        {"start on the second pad", {{with({B::start})}}, controls({Control::start2}), 0, true},
        {"left shoulder, then start", {{with({B::left_shoulder})}, {with({B::left_shoulder, B::start})}},
         controls({Control::start2})},
        {"start, then the left shoulder", {{with({B::start})}, {with({B::start, B::left_shoulder})}},
         controls({Control::start1})},
        {"left shoulder let go of, start still down", {{with({B::left_shoulder, B::start})}, {with({B::start})}},
         controls({Control::start2})},
        {"the shoulders alone", {{with({B::left_shoulder, B::right_shoulder})}}, 0},
        {"guide", {{with({B::guide})}}, controls({Control::quit})},
        {"right shoulder, then east: saves, does not fire",
         {{with({B::right_shoulder})}, {with({B::right_shoulder, B::east})}}, 0, keys({HostKey::save_state})},
        {"right shoulder, then west: loads", {{with({B::right_shoulder})}, {with({B::right_shoulder, B::west})}}, 0,
         keys({HostKey::load_state})},
        {"east, then the right shoulder: fires", {{with({B::east})}, {with({B::east, B::right_shoulder})}},
         controls({Control::fire})},
        {"saving east held after the shoulder is let go of",
         {{with({B::right_shoulder})}, {with({B::right_shoulder, B::east})}, {with({B::east})}}, 0,
         keys({HostKey::save_state})},
        {"east again after a save fires", {{with({B::right_shoulder, B::east})}, {with({})}, {with({B::east})}},
         controls({Control::fire})},
        {"right shoulder and south: south fires", {{with({B::right_shoulder})}, {with({B::right_shoulder, B::south})}},
         controls({Control::fire})},
        {"left trigger just short", {{with({}, 0, trigger_held_at - 1)}}, 0},
        {"left trigger held", {{with({}, 0, trigger_held_at)}}, 0, keys({HostKey::rewind})},
        {"right trigger held", {{with({}, 0, 0, 32767)}}, 0, keys({HostKey::fast_forward})},
        {"back and start together: neither", {{with({B::back, B::start})}}, 0},
        {"back and start held not quite the time",
         {{with({B::back})}, {with({B::back, B::start}), 10ms}, {with({B::back, B::start}), 1009ms}}, 0},
        {"back and start held the time",
         {{with({B::back})}, {with({B::back, B::start}), 10ms}, {with({B::back, B::start}), 1010ms}},
         controls({Control::quit})},
        {"the chord's time starts again after a let-go",
         {{with({B::back, B::start})}, {with({B::back}), 900ms}, {with({B::back, B::start}), 950ms},
          {with({B::back, B::start}), 1900ms}},
         0},
        {"start let go of after the chord: back is the coin again",
         {{with({B::back, B::start})}, {with({B::back}), 100ms}}, controls({Control::coin})},
        {"everything a player can hold at once",
         {{with({B::dpad_left, B::south, B::back}, 32767, 32767, 32767)}},
         controls({Control::left, Control::right, Control::fire, Control::coin}),
         keys({HostKey::rewind, HostKey::fast_forward})},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case but shared by its steps: this is how an earlier reading affects a
        // later one. Start pressed under the left shoulder stays start2 after the shoulder is let
        // go of, though the last reading shows start alone.
        PadMemory memory;
        bool pause_asked = false;
        PadAction action;
        // Each step overwrites the action, so what the earlier readings returned is not checked;
        // they count only through what they leave in memory.
        for (const Step& s : c.steps) action = lay_out_pad(s.reading, memory, c.second_pad, t0 + s.at, pause_asked);
        // The whole set is compared, so an extra control fails too: the save with east expects 0
        // here, which proves that the same press does not also fire.
        EXPECT_EQ(action.controls, c.controls);
        EXPECT_EQ(action.host_keys, c.host_keys);
        // No case presses the right stick, the button that the toggle test clicks, so the flag
        // must come back untouched.
        EXPECT_FALSE(pause_asked);
    }
}

// The click holds pause or resume while down, the other one each time, and
// starts from what the player last asked for.
TEST(PadLayout, TheStickClickToggles) {
    const Clock::time_point t0{};
    // Both starting values are run because the flag passed in decides which control the first
    // click gives: false gives pause, true gives resume.
    for (const bool paused_before : {false, true}) {
        SCOPED_TRACE(paused_before ? "after F1" : "in play");
        PadMemory memory;
        bool pause_asked = paused_before;
        const Control first = paused_before ? Control::resume : Control::pause;
        const Control second = paused_before ? Control::pause : Control::resume;
        EXPECT_EQ(lay_out_pad(with({B::right_stick}), memory, false, t0, pause_asked).controls, control_bit(first));
        // The flag turns over on the press itself, without waiting for the let-go.
        EXPECT_EQ(pause_asked, !paused_before);
        // The same press read again 50 ms later must not toggle a second time; a layout that acted
        // on the button being down, and not on its going down, would give the other control here.
        EXPECT_EQ(lay_out_pad(with({B::right_stick}), memory, false, t0 + 50ms, pause_asked).controls,
                  control_bit(first))
            << "held: still the same one";
        // This reading is needed so that the next one counts as a new press. It expects no control
        // 100 ms after the click, so it holds only while click_hold_time is no longer than that.
        EXPECT_EQ(lay_out_pad(with({}), memory, false, t0 + 100ms, pause_asked).controls, 0);
        EXPECT_EQ(lay_out_pad(with({B::right_stick}), memory, false, t0 + 200ms, pause_asked).controls,
                  control_bit(second));
        // Two clicks bring the flag back to where it started.
        EXPECT_EQ(pause_asked, paused_before);
    }
}

}  // namespace

namespace {

// A click let go of at once still holds its control for click_hold_time, and asks
// to be read again soon until then; so does back and start held together.
TEST(PadLayout, TheShortestClickAndTheQuitChordRunOnTime) {
    // The readings below share one memory and must keep their order, with times that only go
    // forward.
    const Clock::time_point t0{};
    PadMemory memory;
    bool pause_asked = false;
    const PadAction clicked = lay_out_pad(with({B::right_stick}), memory, false, t0, pause_asked);
    EXPECT_FALSE(clicked.timed) << "held down: the button itself holds it";
    // The button is up after 1 ms, yet pause is still held. With no button left to hold it, only a
    // later reading can end it, which is why timed is now set.
    PadAction let_go = lay_out_pad(with({}), memory, false, t0 + 1ms, pause_asked);
    EXPECT_EQ(let_go.controls, control_bit(Control::pause));
    EXPECT_TRUE(let_go.timed);
    // The last millisecond of the hold. The time runs from the click at t0 and not from the let-go
    // at 1 ms: one millisecond later, at exactly click_hold_time, the control is gone.
    let_go = lay_out_pad(with({}), memory, false, t0 + click_hold_time - 1ms, pause_asked);
    EXPECT_EQ(let_go.controls, control_bit(Control::pause));
    let_go = lay_out_pad(with({}), memory, false, t0 + click_hold_time, pause_asked);
    EXPECT_EQ(let_go.controls, 0);
    EXPECT_FALSE(let_go.timed);

    // Holding both buttons still changes nothing on the pad, so the chord's second can only be
    // noticed by reading again, and timed asks for that.
    EXPECT_TRUE(lay_out_pad(with({B::back, B::start}), memory, false, t0 + 1s, pause_asked).timed);
    // With start let go of there is no chord left to wait for, so the request ends as well.
    EXPECT_FALSE(lay_out_pad(with({B::back}), memory, false, t0 + 2s, pause_asked).timed);
}

}  // namespace
