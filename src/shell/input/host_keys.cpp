// The host keys' state: one atomic set per source, and the presses not yet taken.
#include "shell/input/host_keys.h"

#include <array>
#include <atomic>

namespace {

// Indexed by the HostKeySource value, keyboard 0 and gamepad 1. host_key_held loads both elements
// by number, so a further source needs a larger array and another load there.
std::array<std::atomic<HostKeySet>, 2> held_by_source{};
std::atomic<HostKeySet> presses{0};

std::atomic<HostKeySet>& source_set(HostKeySource source) { return held_by_source[static_cast<unsigned>(source)]; }

}  // namespace

void hold_host_key(HostKeySource source, HostKey which) {
    source_set(source).fetch_or(host_key_bit(which), std::memory_order_release);
    presses.fetch_or(host_key_bit(which), std::memory_order_release);
}

void let_go_host_key(HostKeySource source, HostKey which) {
    source_set(source).fetch_and(static_cast<HostKeySet>(~host_key_bit(which)), std::memory_order_release);
}

void count_host_key_press(HostKey which) { presses.fetch_or(host_key_bit(which), std::memory_order_release); }

void set_host_keys(HostKeySource source, HostKeySet held) {
    // The exchange returns the old set as it stores the new one, so only added bits become
    // presses: before 0b011 and held 0b110 give pressed 0b100.
    const HostKeySet before = source_set(source).exchange(held, std::memory_order_acq_rel);
    const HostKeySet pressed = held & static_cast<HostKeySet>(~before);
    if (pressed != 0) presses.fetch_or(pressed, std::memory_order_release);
}

bool take_host_key_press(HostKey which) {
    const HostKeySet bit = host_key_bit(which);
    // Clearing the bit and reading its old value are one atomic step, so a press arriving just
    // afterwards waits for the next take. Presses of one key between two takes share the bit and
    // count once.
    return (presses.fetch_and(static_cast<HostKeySet>(~bit), std::memory_order_acq_rel) & bit) != 0;
}

bool host_key_held(HostKey which) {
    const HostKeySet held = held_by_source[0].load(std::memory_order_acquire) |
                            held_by_source[1].load(std::memory_order_acquire);
    return (held & host_key_bit(which)) != 0;
}
