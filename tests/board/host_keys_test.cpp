// The program's own keys as the keyboard callback sees them: each press taken once
// at the next tick, however long the key repeats; the held ones held until their
// release; none of them a control of the game.
#include <allegro.h>

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

#include "board/controls.h"
#include "board_fixture.h"
#include "shell/keyboard_input.h"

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

// Long enough that a switch key's next press is a press of its own.
void wait_out_switch_lockout() { std::this_thread::sleep_for(switch_lockout + std::chrono::milliseconds(50)); }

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
        const bool switch_key = c.key == HostKey::screen_mode;
        if (switch_key) wait_out_switch_lockout();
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
        if (switch_key) wait_out_switch_lockout();
        press_key(last);
        release_key(last);
        EXPECT_EQ(take_host_key_press(c.key), c.key != HostKey::screen_mode || c.keys.size() == 1)
            << "pressed again (Enter alone is nothing)";
    }
}

// The library lets go of every key when the window changes mode, and the X server
// goes on repeating the switch key the player still holds.
TEST_F(HostKeys, ASwitchKeyHeldThroughTheSwitchAsksOnce) {
    for (const int k : {KEY_F11, KEY_ENTER}) {
        SCOPED_TRACE(k);
        wait_out_switch_lockout();
        press_key(KEY_ALT);
        press_key(k);
        EXPECT_TRUE(take_host_key_press(HostKey::screen_mode));
        release_key(k);  // let go of by the library at the switch
        release_key(KEY_ALT);
        press_key(KEY_ALT);
        press_key(k);  // the X server's repeat, at once
        EXPECT_FALSE(take_host_key_press(HostKey::screen_mode)) << "a repeat";
        release_key(k);
        std::this_thread::sleep_for(switch_repeat_gap + std::chrono::milliseconds(20));
        press_key(k);  // a repeat after a pause, still within the lockout
        EXPECT_FALSE(take_host_key_press(HostKey::screen_mode)) << "a later repeat";
        release_key(k);
        release_key(KEY_ALT);
        wait_out_switch_lockout();
        press_key(KEY_ALT);
        press_key(k);
        EXPECT_TRUE(take_host_key_press(HostKey::screen_mode)) << "pressed again";
        release_key(k);
        release_key(KEY_ALT);
    }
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

TEST_F(HostKeys, TheGamesKeysKeepTheirMeaning) {
    press_key(KEY_F1);
    press_key(KEY_LCONTROL);
    EXPECT_EQ(controls_held(), control_bit(Control::pause) | control_bit(Control::fire));
    for (int k = 0; k <= static_cast<int>(HostKey::fast_forward); ++k) EXPECT_FALSE(take_host_key_press(HostKey(k)));
}

}  // namespace
