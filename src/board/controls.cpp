// The controls' state: one atomic set per source, read together.
#include "board/controls.h"

#include <array>
#include <atomic>

namespace {

// Kept apart by source so that one source letting go of a control does not release it while
// another still holds it.
std::array<std::atomic<ControlSet>, control_sources> held_by_source{};
// Set by every press of quit, from any source's thread; cleared by its take.
std::atomic<bool> quit_pressed{false};

std::atomic<ControlSet>& source_set(ControlSource source) {
    return held_by_source[static_cast<unsigned>(source)];
}

}  // namespace

void set_controls(ControlSource source, ControlSet held) {
    source_set(source).store(held, std::memory_order_relaxed);
    // Latched outside the set, so a quit pressed and released between two takes is still reported.
    if (held & control_bit(Control::quit)) quit_pressed.store(true, std::memory_order_relaxed);
}

void press_control(ControlSource source, Control c) {
    // An atomic read-modify-write, so simultaneous changes to other controls of this source are
    // not lost.
    source_set(source).fetch_or(control_bit(c), std::memory_order_relaxed);
    if (c == Control::quit) quit_pressed.store(true, std::memory_order_relaxed);
}

void release_control(ControlSource source, Control c) {
    source_set(source).fetch_and(static_cast<ControlSet>(~control_bit(c)), std::memory_order_relaxed);
}

void release_all_controls() {
    for (auto& set : held_by_source) set.store(0, std::memory_order_relaxed);
    quit_pressed.store(false, std::memory_order_relaxed);
}

ControlSet controls_held() {
    ControlSet held = 0;
    for (const auto& set : held_by_source) held |= set.load(std::memory_order_relaxed);
    return held;
}

bool control_held(Control c) { return (controls_held() & control_bit(c)) != 0; }

bool take_quit_press() {
    // Reads and clears in one step, so a press landing meanwhile is either returned now or kept
    // for the next call. While quit stays held, every call returns true.
    const bool pressed = quit_pressed.exchange(false, std::memory_order_relaxed);
    return pressed || control_held(Control::quit);
}
