// What a pad does: one pad's buttons, stick and triggers as read, made into the
// board's controls and the host keys by the pads' layout (the table at
// lay_out_pad). A button's part in a chord is settled when it goes down. A pad that
// has no standard layout (a joystick SDL cannot map) is read as one whose first
// axis is the stick, whose first hat is the d-pad and whose every button is south.
//
// Plain functions of their arguments: the pads' service (gamepad_input.h) calls
// them on the host's events' thread, tests with readings of their own.
#pragma once

#include <chrono>
#include <cstdint>

#include "board/controls.h"
#include "shell/input/host_keys.h"

// The buttons, in SDL's order of its game controller's buttons.
enum class PadButton : uint8_t {
    south, east, west, north, back, guide, start, left_stick, right_stick,
    left_shoulder, right_shoulder, dpad_up, dpad_down, dpad_left, dpad_right,
};
inline constexpr int pad_button_count = 15;
constexpr uint16_t pad_button_bit(PadButton b) { return static_cast<uint16_t>(1u << static_cast<unsigned>(b)); }

// How far from the middle the stick moves (of 32767), and how far a trigger is
// pulled (of 32767) to count as held.
inline constexpr int stick_dead_zone = 8000;
inline constexpr int trigger_held_at = 16384;
// How long back and start are held together to quit.
inline constexpr std::chrono::milliseconds back_and_start_quit_time{1000};
// The least time a stick click holds pause or resume: several of the board's ticks.
inline constexpr std::chrono::milliseconds click_hold_time{50};

// One pad's state as read.
struct PadReading {
    uint16_t buttons = 0;       // pad_button_bit of each button down
    int16_t left_x = 0;         // -32768 (full left) to 32767 (full right)
    int16_t left_trigger = 0;   // 0 (released) to 32767 (pulled all the way)
    int16_t right_trigger = 0;
};

// What the layout keeps of one pad between two of its readings.
struct PadMemory {
    uint16_t buttons = 0;        // the last reading's
    bool east_saves = false;     // east went down with the right shoulder held
    bool west_loads = false;     // west likewise
    bool start_for_two = false;  // start went down with the left shoulder held, or on the second pad
    bool chord_timed = false;    // back and start are held together, since chord_since
    std::chrono::steady_clock::time_point chord_since{};
    Control click_holds = Control::pause;  // what the stick click holds while down
    bool clicked = false;                  // the click has been pressed, at click_since
    std::chrono::steady_clock::time_point click_since{};
};

struct PadAction {
    ControlSet controls = 0;
    HostKeySet host_keys = 0;
    bool timed = false;  // something runs on time (the quit chord, a click's least hold): read again soon
};

//   d-pad left / right, left stick past its dead zone   left / right
//   south, east, west, north buttons                     fire
//   back (select, share, minus)                          coin
//   start (options, plus)                                one-player start; on the
//                                                        second pad, two-player
//   left shoulder + start                                two-player start
//   guide, or back + start held together 1 s             quit, as Esc
//   left trigger held / right trigger held               rewind / fast-forward
//   right shoulder + east / + west                       save state / load state
//   right stick click                                    pause, and then resume
//
// East pressed while the right shoulder is held saves (and does not fire) until it
// is let go of; start pressed with the left shoulder held starts two players; back
// and start held together give neither coin nor start. The stick click holds
// pause, or resume when the player last asked for the pause (by the click or by
// F1), while it is down and for at least click_hold_time from its press, so that
// the board, which acts on either at its next tick, sees the shortest click.
//
// The pad's controls and host keys for `now`, read at `when`. `second_pad`: the pad
// is the second connected. `pause_asked` is what the player last asked for, the
// pause (true) or play; a stick click gives the other and changes it.
PadAction lay_out_pad(const PadReading& now, PadMemory& memory, bool second_pad,
                      std::chrono::steady_clock::time_point when, bool& pause_asked);
