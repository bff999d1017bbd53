// Input ports and the shift register. The board's shifter lets the game draw
// sprites at any bit position: it pushes two bytes through port 4, sets the
// amount through port 2 and reads the shifted byte back on port 3.
#include "board/input_ports.h"

#include "board/board_hooks.h"
#include "board/controls.h"
#include "board/sound_triggers.h"
#include "cpu/cpu.h"

uint8_t shift_amount = 0;
uint8_t shift_hi = 0;
uint8_t shift_lo = 0;
input_port_seam_fn input_port_seam = nullptr;

namespace {

bool held(ControlSet set, Control c) { return (set & control_bit(c)) != 0; }

// Fire and movement, as bits 4-6 of ports 1 and 2.
uint8_t player_bits(ControlSet set) {
    uint8_t bits = 0;
    if (held(set, Control::fire)) bits |= 0x10;
    if (held(set, Control::left)) bits |= 0x20;
    if (held(set, Control::right)) bits |= 0x40;
    return bits;
}

uint8_t read_port1() {
    const ControlSet set = controls_held();
    uint8_t value = 0x81;
    if (held(set, Control::start1)) value |= 0x04;
    if (held(set, Control::start2)) value |= 0x02;
    if (held(set, Control::coin)) value &= static_cast<uint8_t>(~0x01);  // coin is active low
    // The run loop sees the request at the end of its instruction period.
    if (take_quit_press()) cpu_running = false;
    return value | player_bits(set);
}

uint8_t read_port2() {
    const ControlSet set = controls_held();
    uint8_t value = dip_switches & dip_switch_bits;
    if (held(set, Control::tilt)) value |= 0x04;
    if (game_variant == 1) return value;  // invdelux wires other inputs here
    return value | player_bits(set);
}

}  // namespace

uint8_t shift_result() {
    const uint32_t word = static_cast<uint32_t>(shift_hi) << 8 | shift_lo;
    return static_cast<uint8_t>((word << (shift_amount % 32)) >> 8);
}

uint8_t port_in(uint8_t port) {
    switch (port) {
        case 1: return input_port_seam ? input_port_seam(1, read_port1()) : read_port1();
        case 2: return input_port_seam ? input_port_seam(2, read_port2()) : read_port2();
        case 3: return shift_result();
        default: return 0;
    }
}

void port_out(uint8_t port, uint8_t value) {
    switch (port) {
        case 2: shift_amount = value; break;
        case 3: sound_bank_a(value); break;
        case 4:
            shift_lo = shift_hi;
            shift_hi = value;
            break;
        case 5: sound_bank_b(value); break;
        default: break;
    }
}
