// Entry of the window tests: Allegro on the real X system, with the keyboard and the
// timer installed, the game's display open (a 224x256 window on the 640x480 screen
// of run_with_xvfb.py) and the keys read by our own X connection among the host's
// events, as in play.
// Run under a private X server (run_with_xvfb.py).
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "board/picture.h"
#include "shell/input/keyboard_input.h"
#include "shell/events/host_events.h"
#include "shell/input/x_key_events.h"
#include "shell/screen/display.h"
#include "window_fixture.h"

std::string window_title;

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (allegro_init() != 0) {
        std::fprintf(stderr, "cannot start Allegro on the X system (is DISPLAY set?)\n");
        return 1;
    }
    install_keyboard();
    install_keyboard_controls();
    install_timer();
    if (!open_display(picture)) {
        std::fprintf(stderr, "cannot open the window: %s\n", allegro_error);
        return 1;
    }
    window_title = "vexmoor board test " + std::to_string(getpid());
    set_window_title(window_title.c_str());
    start_host_events();
    if (!start_x_key_events()) {
        std::fprintf(stderr, "cannot open our own X connection for the keys\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    stop_x_key_events();
    return result;
}
