// The program's own keys as the keyboard callback sees them: each press taken once
// at the host's next look or tick, however long the key repeats; the held ones
// held until their release; none of them a control of the game.
#include <allegro.h>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "board/controls.h"
#include "board_fixture.h"
#include "shell/input/keyboard_input.h"
#include "shell/screen/x_window.h"

namespace {

class HostKeys : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        forget_presses();
    }
    static void forget_presses() {
        for (int k = 0; k <= static_cast<int>(HostKey::fast_forward); ++k) (void)take_host_key_press(HostKey(k));
    }
};

// The keyboard itself, as the X server has it, for the callback's probe.
std::array<bool, KEY_MAX> on_the_keyboard{};
bool keyboard_has_down(int scancode) { return on_the_keyboard[scancode]; }

void player_presses(int scancode) {
    on_the_keyboard[scancode] = true;
    press_key(scancode);
}
void player_releases(int scancode) {
    on_the_keyboard[scancode] = false;
    release_key(scancode);
}

struct KeyCase {
    const char* what;
    std::initializer_list<int> keys;  // pressed in this order, then released
    HostKey key;
};

TEST_F(HostKeys, EachPressIsTakenOnceAndReachesNoControl) {
    const KeyCase cases[] = {
        {"F5", {KEY_F5}, HostKey::save_state},
        {"F6", {KEY_F6}, HostKey::next_slot},
        {"F7", {KEY_F7}, HostKey::load_state},
        {"F12", {KEY_F12}, HostKey::screenshot},
        {"Backspace", {KEY_BACKSPACE}, HostKey::rewind},
        {"Tab", {KEY_TAB}, HostKey::fast_forward},
        {"F11", {KEY_F11}, HostKey::screen_mode},
        {"Alt+Enter", {KEY_ALT, KEY_ENTER}, HostKey::screen_mode},
        {"AltGr+keypad Enter", {KEY_ALTGR, KEY_ENTER_PAD}, HostKey::screen_mode},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k : c.keys) press_key(k);
        const int last = *(c.keys.end() - 1);
        press_key(last);  // the key repeating while held
        press_key(last);
        EXPECT_TRUE(take_host_key_press(c.key));
        EXPECT_FALSE(take_host_key_press(c.key)) << "a repeat is no new press";
        for (int k = 0; k <= static_cast<int>(HostKey::fast_forward); ++k) {
            if (HostKey(k) == c.key) continue;
            EXPECT_FALSE(take_host_key_press(HostKey(k))) << "host key " << k;
        }
        EXPECT_EQ(controls_held(), 0) << "nothing reaches the game";
        for (int k : c.keys) release_key(k);
        press_key(last);
        release_key(last);
        EXPECT_EQ(take_host_key_press(c.key), c.key != HostKey::screen_mode || c.keys.size() == 1)
            << "pressed again (Enter alone is nothing)";
    }
}

// The library lets go of every key when the window changes mode, and the X server
// goes on repeating the switch key the player still holds; a player who lets go
// and presses again at once switches again.
TEST_F(HostKeys, ASwitchKeyHeldThroughTheSwitchAsksOnce) {
    set_key_state_probe(keyboard_has_down);
    for (const int k : {KEY_F11, KEY_ENTER}) {
        SCOPED_TRACE(k);
        player_presses(KEY_ALT);
        player_presses(k);
        EXPECT_TRUE(take_host_key_press(HostKey::screen_mode));
        release_key(k);  // let go of by the library at the switch, still held
        release_key(KEY_ALT);
        press_key(KEY_ALT);  // repeats after the switch, from the X server
        press_key(k);
        press_key(k);
        EXPECT_FALSE(take_host_key_press(HostKey::screen_mode)) << "repeats of a key held through the switch";
        release_key(k);  // the library lets go again at the switch back
        press_key(k);
        EXPECT_FALSE(take_host_key_press(HostKey::screen_mode)) << "a repeat after a second let-go";
        player_releases(k);
        player_presses(k);
        EXPECT_TRUE(take_host_key_press(HostKey::screen_mode)) << "let go of and pressed again at once";
        player_releases(k);
        player_releases(KEY_ALT);
    }
    set_key_state_probe(x_key_down);
}

TEST_F(HostKeys, RewindAndFastForwardAreHeldUntilReleased) {
    press_key(KEY_BACKSPACE);
    press_key(KEY_TAB);
    EXPECT_TRUE(host_key_held(HostKey::rewind));
    EXPECT_TRUE(host_key_held(HostKey::fast_forward));
    (void)take_host_key_press(HostKey::rewind);
    EXPECT_TRUE(host_key_held(HostKey::rewind)) << "taking the press leaves the key held";
    release_key(KEY_BACKSPACE);
    EXPECT_FALSE(host_key_held(HostKey::rewind));
    EXPECT_TRUE(host_key_held(HostKey::fast_forward));
    release_key(KEY_TAB);
    EXPECT_FALSE(host_key_held(HostKey::fast_forward));
}

// A pad's host keys beside the keyboard's: neither lets go of what the other holds,
// and each new hold is one press.
TEST_F(HostKeys, APadAndTheKeyboardHoldTheirOwn) {
    press_key(KEY_TAB);
    set_host_keys(HostKeySource::gamepad, host_key_bit(HostKey::fast_forward) | host_key_bit(HostKey::rewind));
    EXPECT_TRUE(take_host_key_press(HostKey::rewind));
    EXPECT_TRUE(take_host_key_press(HostKey::fast_forward));
    EXPECT_FALSE(take_host_key_press(HostKey::fast_forward)) << "the pad and the key pressed it once between looks";
    set_host_keys(HostKeySource::gamepad, host_key_bit(HostKey::fast_forward) | host_key_bit(HostKey::rewind));
    EXPECT_FALSE(take_host_key_press(HostKey::rewind)) << "still held: no new press";
    release_key(KEY_TAB);
    EXPECT_TRUE(host_key_held(HostKey::fast_forward)) << "the pad still holds it";
    press_key(KEY_TAB);
    set_host_keys(HostKeySource::gamepad, 0);
    EXPECT_TRUE(host_key_held(HostKey::fast_forward)) << "the key still holds it";
    EXPECT_FALSE(host_key_held(HostKey::rewind));
    release_key(KEY_TAB);
    EXPECT_FALSE(host_key_held(HostKey::fast_forward));
    set_host_keys(HostKeySource::gamepad, host_key_bit(HostKey::save_state));
    set_host_keys(HostKeySource::gamepad, 0);
    EXPECT_TRUE(take_host_key_press(HostKey::save_state)) << "a hold let go of before the look still counts";
}

TEST_F(HostKeys, TheGamesKeysKeepTheirMeaning) {
    press_key(KEY_F1);
    press_key(KEY_LCONTROL);
    EXPECT_EQ(controls_held(), control_bit(Control::pause) | control_bit(Control::fire));
    for (int k = 0; k <= static_cast<int>(HostKey::fast_forward); ++k) EXPECT_FALSE(take_host_key_press(HostKey(k)));
}

}  // namespace
