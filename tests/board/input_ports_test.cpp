// Input ports from the keys (through the keyboard callback) and the external shift
// register.
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "board/board_hooks.h"
#include "board/controls.h"
#include "board/input_ports.h"
#include "board_fixture.h"
#include "cpu/cpu.h"

namespace {

using Ports = BoardTest;
using ShiftRegister = BoardTest;

// Keys pressed here stay down until something releases them, so a second call in the same test
// adds to what is already held.
void hold(std::initializer_list<int> keys) {
    for (int k : keys) press_key(k);
}

// One read of one port: the keys held, the set loaded and the whole byte expected, so a stray bit
// fails a case just as a missing one does.
struct PortCase {
    const char* what;
    std::vector<int> keys;
    uint8_t game;
    uint8_t port;
    uint8_t expected;
};

TEST_F(Ports, KeysMapOntoPortBits) {
    const std::vector<int> five = {KEY_1, KEY_2, KEY_LCONTROL, KEY_LEFT, KEY_RIGHT};
    std::vector<int> five_and_tilt = five;
    five_and_tilt.push_back(KEY_T);
    // Port 1 idles at 0x81. The coin is active low and clears bit 0, while the other controls set
    // their bits: with all five held, 0x81 | 0x04 | 0x02 | 0x10 | 0x20 | 0x40 = 0xF7, and the coin
    // on top gives 0xF6. Port 2 idles at zero and repeats fire, left and right as 0x10, 0x20 and
    // 0x40, except in game 1, where only tilt (0x04) shows.
    const PortCase cases[] = {
        {"idle", {}, 0, 1, 0x81},
        {"idle", {}, 0, 2, 0x00},
        {"coin", {KEY_3}, 0, 1, 0x80},
        {"1P start", {KEY_1}, 0, 1, 0x85},
        {"2P start", {KEY_2}, 0, 1, 0x83},
        {"left", {KEY_LEFT}, 0, 1, 0xA1},
        {"right", {KEY_RIGHT}, 0, 2, 0x40},
        {"left Ctrl fires", {KEY_LCONTROL}, 0, 1, 0x91},
        {"right Ctrl fires", {KEY_RCONTROL}, 0, 1, 0x91},
        {"left Ctrl fires", {KEY_LCONTROL}, 0, 2, 0x10},
        {"right Ctrl fires", {KEY_RCONTROL}, 0, 2, 0x10},
        {"all five", five, 0, 1, 0xF7},
        {"all five", five, 0, 2, 0x70},
        {"all five, game 1", five, 1, 1, 0xF7},
        {"all five, game 1", five, 1, 2, 0x00},
        {"all five, game 4", five, 4, 2, 0x70},
        {"tilt", {KEY_T}, 0, 2, 0x04},
        {"tilt", {KEY_T}, 0, 1, 0x81},
        {"tilt with all five, game 1", five_and_tilt, 1, 2, 0x04},
        {"tilt with all five", five_and_tilt, 0, 2, 0x74},
        {"coin with all five", {KEY_3, KEY_1, KEY_2, KEY_RCONTROL, KEY_LEFT, KEY_RIGHT}, 0, 1, 0xF6},
    };
    for (const PortCase& c : cases) {
        // Held keys outlast a case, so each one starts from none.
        release_all_keys();
        for (int k : c.keys) press_key(k);
        game_variant = c.game;
        EXPECT_EQ(port_in(c.port), c.expected) << c.what << ", port " << int(c.port);
    }
    // Port 1 has been read many times by now, and such a read clears the flag when quit is held.
    EXPECT_TRUE(cpu_running) << "no Esc held, yet the run was stopped";
}

// The switches are wired to port 2 whatever the game; only their four bits can be
// set from outside.
TEST_F(Ports, DipSwitchesShowOnEveryReadOfPort2) {
    const std::vector<int> five_and_tilt = {KEY_1, KEY_2, KEY_LCONTROL, KEY_LEFT, KEY_RIGHT, KEY_T};
    struct DipCase {
        uint8_t switches;
        uint8_t game;
        std::vector<int> keys;
        uint8_t port2;
    };
    // The switch bits are those of 0x8B, and they are ORed with the controls. With five and tilt
    // held, 0x8B | 0x70 | 0x04 = 0xFF in game 0, but 0x8B | 0x04 = 0x8F in game 1. The value 0x74
    // has none of the switch bits, so it reads as zero.
    const DipCase cases[] = {
        {0x02, 0, {}, 0x02},
        {0x08, 0, {}, 0x08},
        {0x80, 0, {}, 0x80},
        {0x8B, 0, {}, 0x8B},
        {0x8B, 0, five_and_tilt, 0xFF},
        {0x8B, 1, {}, 0x8B},
        {0x8B, 1, five_and_tilt, 0x8F},  // game 1: switches and tilt, no controls
        {0x03, 1, {KEY_LEFT}, 0x03},
        {0x81, 4, {KEY_LEFT}, 0xA1},
        {0xFF, 0, {}, 0x8B},             // bits that are no switches stay clear
        {0x74, 0, {}, 0x00},
    };
    for (const DipCase& c : cases) {
        release_all_keys();
        for (int k : c.keys) press_key(k);
        game_variant = c.game;
        // Port 1 is read first with the switches at zero and the same keys held, which gives the
        // value it must still have once they are set.
        dip_switches = 0;
        const uint8_t port1_without = port_in(1);
        dip_switches = c.switches;
        EXPECT_EQ(port_in(2), c.port2) << "switches " << int(c.switches) << ", game " << int(c.game);
        EXPECT_EQ(port_in(1), port1_without) << "port 1 does not see the switches";
    }
}

TEST_F(Ports, UnusedPortsReadZeroWhateverIsHeld) {
    // With every key down and the shift register full of ones, a port wrongly wired to either
    // would read non-zero.
    for (int k = 1; k < KEY_MAX; ++k) press_key(k);
    shift_hi = shift_lo = 0xFF;
    for (int p = 0; p < 256; ++p) {
        if (p >= 1 && p <= 3) continue;
        EXPECT_EQ(port_in(static_cast<uint8_t>(p)), 0) << "port " << p;
    }
}

// The value follows the keys at each read: nothing of an earlier read or a released key is left in
// it.
TEST_F(Ports, KeysAreReadAtTheMomentOfTheRead) {
    hold({KEY_3});
    EXPECT_EQ(port_in(1), 0x80);
    release_key(KEY_3);
    EXPECT_EQ(port_in(1), 0x81);
    hold({KEY_T});
    EXPECT_EQ(port_in(2), 0x04);
    release_key(KEY_T);
    EXPECT_EQ(port_in(2), 0x00);
}

TEST_F(Ports, EscOnPort1StopsTheRunWithoutChangingTheValue) {
    hold({KEY_ESC});
    // Port 2 goes first, because the read of port 1 clears the flag that shows whether port 2 left
    // the run alone.
    EXPECT_EQ(port_in(2), 0x00);
    EXPECT_TRUE(cpu_running) << "port 2 does not look at Esc";
    EXPECT_EQ(port_in(1), 0x81);
    EXPECT_FALSE(cpu_running);

    // Esc is still held from above, so the next read of port 1 stops the run again. The value is
    // 0x81 | 0x20 | 0x04 = 0xA5.
    cpu_running = true;
    hold({KEY_LEFT, KEY_1});
    EXPECT_EQ(port_in(1), 0xA5);
    EXPECT_FALSE(cpu_running);
}

// The replay's seam sees every read of ports 1 and 2 with the value the board
// made, and what it returns is what the game reads; Esc still ends the run.
std::vector<std::pair<uint8_t, uint8_t>> seam_seen;
// Inverting makes a value that went through the seam differ from the board's own in every bit, and
// the list keeps what the board had made.
uint8_t seam_inverting(uint8_t port, uint8_t value) {
    seam_seen.emplace_back(port, value);
    return static_cast<uint8_t>(~value);
}

TEST_F(Ports, ReplaySeamSeesPorts1And2AndDecidesWhatTheyRead) {
    seam_seen.clear();
    input_port_seam = seam_inverting;
    dip_switches = 0x03;
    hold({KEY_3, KEY_ESC});
    shift_hi = 0xAB;
    // The coin leaves 0x80 on port 1, returned as 0x7F, and the switches' 0x03 on port 2 comes
    // back as 0xFC. Ports 3 and 0 bypass the seam: through it, port 0 would read 0xFF.
    EXPECT_EQ(port_in(1), 0x7F);
    EXPECT_EQ(port_in(2), 0xFC);
    EXPECT_EQ(port_in(3), 0xAB);
    EXPECT_EQ(port_in(0), 0x00);
    EXPECT_FALSE(cpu_running);
    EXPECT_EQ(seam_seen, (std::vector<std::pair<uint8_t, uint8_t>>{{1, 0x80}, {2, 0x03}}));
}


// A press of Esc, however short (a key tapped between two reads of the game),
// counts at the next read of port 1 and at that one only, from any source.
TEST_F(Ports, ATapOfQuitIsKeptUntilTheNextReadOfPort1) {
    // Each tap presses and releases before any read, so at the read the control is no longer held
    // and only a remembered press can stop the run.
    const struct {
        const char* source;
        void (*tap)();
    } taps[] = {
        {"keyboard",
         [] {
             press_key(KEY_ESC);
             release_key(KEY_ESC);
         }},
        {"gamepad",
         [] {
             set_controls(ControlSource::gamepad, control_bit(Control::quit));
             set_controls(ControlSource::gamepad, 0);
         }},
        {"script",
         [] {
             press_control(ControlSource::script, Control::quit);
             release_control(ControlSource::script, Control::quit);
         }},
    };
    for (const auto& t : taps) {
        SCOPED_TRACE(t.source);
        cpu_running = true;
        t.tap();
        EXPECT_EQ(port_in(2), 0x00);
        EXPECT_TRUE(cpu_running) << "a read of port 2 does not take the press";
        EXPECT_EQ(port_in(1), 0x81) << "the press does not change the value read";
        EXPECT_FALSE(cpu_running) << "the tap was lost";
        // The flag is raised again to show that the first read of port 1 used the press up.
        cpu_running = true;
        EXPECT_EQ(port_in(1), 0x81);
        EXPECT_TRUE(cpu_running) << "one tap counts once";
    }
}

// The keyboard, a gamepad and a script each hold their own controls: the ports see
// what any of them holds, and one letting go leaves the others' controls held.
TEST_F(Ports, EverySourceSetsTheControlsAndReleasesOnlyItsOwn) {
    // Left, right and fire come from three different sources, and the coin clears bit 0: (0x81 |
    // 0x20 | 0x40 | 0x10) without bit 0 = 0xF0.
    press_control(ControlSource::script, Control::left);
    press_key(KEY_RIGHT);
    set_controls(ControlSource::gamepad, control_bit(Control::fire) | control_bit(Control::coin));
    EXPECT_EQ(port_in(1), 0xF0);
    EXPECT_EQ(port_in(2), 0x70);

    // Ctrl goes down before the gamepad lets go, so fire has two holders and must outlast one of
    // them. The coin had only the gamepad, so bit 0 returns: 0xF1.
    press_key(KEY_LCONTROL);
    set_controls(ControlSource::gamepad, 0);
    EXPECT_EQ(port_in(1), 0xF1) << "the Ctrl key still fires";
    release_key(KEY_LCONTROL);
    release_key(KEY_RIGHT);
    EXPECT_EQ(port_in(1), 0xA1) << "the script still holds left";
    release_control(ControlSource::script, Control::left);
    EXPECT_EQ(port_in(1), 0x81);

    press_control(ControlSource::gamepad, Control::quit);
    EXPECT_EQ(port_in(1), 0x81);
    EXPECT_FALSE(cpu_running) << "quit from any source ends the run at a port 1 read";
}

// The register's result as the board's documentation describes it, amount by amount.
uint8_t described_result(uint8_t hi, uint8_t lo, uint8_t amount) {
    // The two bytes act as one 16-bit word, hi on top, and the result is the eight bits starting n
    // below its top, with zeros coming in from the right. Only the low five bits of the amount
    // count. For 0xAB, 0xCD and 4: 0xB0 | 0x0C = 0xBC; for 12, 0xCD << 4 keeps 0xD0.
    const int n = amount % 32;
    if (n == 0) return hi;
    if (n < 8) return static_cast<uint8_t>((hi << n) | (lo >> (8 - n)));
    if (n == 8) return lo;
    if (n < 16) return static_cast<uint8_t>(lo << (n - 8));
    return 0;
}

void push(uint8_t value) { port_out(4, value); }

TEST_F(ShiftRegister, WorkedValues) {
    // The byte pushed last is the high one, so the word is 0xABCD.
    push(0xCD);
    push(0xAB);
    const struct {
        uint8_t amount, result;
    } cases[] = {{0, 0xAB}, {4, 0xBC}, {7, 0xE6}, {8, 0xCD}, {16, 0x00}, {33, 0x57}};
    for (auto c : cases) {
        port_out(2, c.amount);
        EXPECT_EQ(port_in(3), c.result) << "amount " << int(c.amount);
    }
}

TEST_F(ShiftRegister, EveryAmountMatchesTheDescription) {
    const uint8_t pairs[][2] = {{0xAB, 0xCD}, {0xFF, 0xFF}, {0x80, 0x01}, {0x01, 0x80}, {0x00, 0xFF}, {0x5A, 0x3C}};
    for (auto [hi, lo] : pairs) {
        // The low byte goes in first, since the second push moves it down.
        push(lo);
        push(hi);
        for (int amount = 0; amount < 256; ++amount) {
            port_out(2, static_cast<uint8_t>(amount));
            ASSERT_EQ(port_in(3), described_result(hi, lo, static_cast<uint8_t>(amount)))
                << std::hex << "hi 0x" << int(hi) << " lo 0x" << int(lo) << std::dec << " amount " << amount;
        }
    }
}

TEST_F(ShiftRegister, PushKeepsTheTwoNewestBytes) {
    push(0x11);
    push(0x22);
    // The third push drops 0x11 and leaves 0x3322, so amount 4 reads 0x32, half from each byte.
    push(0x33);
    EXPECT_EQ(shift_hi, 0x33);
    EXPECT_EQ(shift_lo, 0x22);
    port_out(2, 0);
    EXPECT_EQ(port_in(3), 0x33);
    port_out(2, 8);
    EXPECT_EQ(port_in(3), 0x22);
    port_out(2, 4);
    EXPECT_EQ(port_in(3), 0x32);
}

TEST_F(ShiftRegister, AmountAndReadsLeaveTheBytesAlone) {
    push(0x12);
    push(0x34);
    port_out(2, 5);
    // Reading takes nothing out: 0x3412 at amount 5 gives 0x80 | 0x02 = 0x82 each time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(port_in(3), described_result(0x34, 0x12, 5));
    EXPECT_EQ(shift_hi, 0x34);
    EXPECT_EQ(shift_lo, 0x12);
    EXPECT_EQ(shift_amount, 5);
    // Writes to these ports must not reach the register or its amount.
    port_out(0, 0x99);
    port_out(6, 0x99);
    port_out(7, 0x99);
    EXPECT_EQ(shift_hi, 0x34);
    EXPECT_EQ(shift_lo, 0x12);
    EXPECT_EQ(shift_amount, 5);
}

}  // namespace
