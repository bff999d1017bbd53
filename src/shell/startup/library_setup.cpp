#include "shell/startup/library_setup.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "shell/input/gamepad_input.h"
#include "shell/input/keyboard_input.h"
#include "shell/quiet/quiet_output.h"
#include "shell/screen/x_window.h"
#include "shell/startup/fatal.h"
#include "shell/startup/signals.h"
#include "shell/startup/sound_buffer.h"

namespace {

bool system_driver_running = false;

// With no sound card the ALSA library prints a page of errors on standard error
// while the driver is probed, then the library falls back to silence. Those lines
// mean nothing to a player, so the probe runs with the console silenced.
void install_sound_quietly() {
    const QuietOutput quiet;
    (void)install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
}

}  // namespace

void start_library(bool with_sound) {
    // The library's drivers may print; what the program printed must come first.
    std::fflush(stdout);
    prepare_game_window();
    system_driver_running = allegro_init() == 0;
    if (!system_driver_running) {
        // Loading needs only the library's core, which runs without a system driver.
        (void)install_allegro(SYSTEM_NONE, &errno, std::atexit);
        take_signals_back();
        return;
    }
    take_signals_back();
    // Ctrl+Alt+End would otherwise kill the program on the spot.
    three_finger_flag = FALSE;
    // Without the keyboard Esc could not end the run wherever our own connection
    // does not read the keys; without the timer the library's own timed work (the
    // keys' repeat, the mixer's sweeps) would never run.
    if (install_keyboard() != 0)
        fatal(keyboard_failure_reason);
    install_keyboard_controls();
    if (with_sound) {
        set_sound_buffer();
        install_sound_quietly();
    }
    if (install_timer() != 0)
        fatal(timer_failure_reason);
    install_gamepad();
}

void start_library_core() {
    std::fflush(stdout);
    (void)install_allegro(SYSTEM_NONE, &errno, std::atexit);
    take_signals_back();
}

bool have_system_driver() { return system_driver_running; }
