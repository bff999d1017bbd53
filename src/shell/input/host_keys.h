// The keys the program acts on itself (saving, loading, the slot, screenshots,
// rewind, fast-forward, the screen mode), whichever source gives them: the
// keyboard (keyboard_input.h) or a gamepad (gamepad_input.h).
//
// What it offers
//   Each source keeps its own set of the host keys it holds, so that the keyboard
//   and a pad never let go of each other's: a key is held while either holds it.
//   Every new hold by a source is also a press, kept until it is taken, so that a
//   tap shorter than the time between two looks of the host still counts once.
//
// Who calls it, on which thread
//   The keyboard's source is set on the thread that reads the keys, the pad's on
//   the thread that reads the pads; the play phase takes the presses and asks what
//   is held on the emulation thread. Every set is one atomic word.
#pragma once

#include <cstdint>

enum class HostKey : uint8_t {
    screen_mode,   // Alt+Enter, F11
    save_state,    // F5
    next_slot,     // F6
    load_state,    // F7
    screenshot,    // F12
    rewind,        // Backspace, acts while held
    fast_forward,  // Tab, acts while held
};
inline constexpr int host_key_count = 7;

enum class HostKeySource : uint8_t { keyboard, gamepad };

// A set of host keys, one bit each.
using HostKeySet = uint8_t;
constexpr HostKeySet host_key_bit(HostKey which) { return static_cast<HostKeySet>(1u << static_cast<unsigned>(which)); }

// `source` holds `which` from now on, and that is a press.
void hold_host_key(HostKeySource source, HostKey which);
// `source` lets go of `which`; what the other source holds stays.
void let_go_host_key(HostKeySource source, HostKey which);
// A press of `which` that holds nothing (the screen-mode switch acts on presses alone).
void count_host_key_press(HostKey which);
// Replaces what `source` holds; each key it did not hold before is a press.
void set_host_keys(HostKeySource source, HostKeySet held);

// True once for each press since the last take, from either source. Taken on the
// emulation thread.
bool take_host_key_press(HostKey which);
// Whether either source holds the key now.
bool host_key_held(HostKey which);
