#include "shell/startup/library_setup.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/input/gamepad_input.h"
#include "shell/input/keyboard_input.h"
#include "shell/quiet/quiet_output.h"
#include "shell/screen/x_window.h"
#include "shell/sound/sound_output.h"
#include "shell/startup/fatal.h"
#include "shell/startup/signals.h"
#include "shell/startup/sound_buffer.h"

namespace {

bool system_driver_running = false;
std::vector<std::string> notes;

// The sound libraries may print on standard error while they look for a device
// (the ALSA library a page of errors where there is no card): those lines mean
// nothing to a player, so the search runs with the console silenced, and a
// failure is said in one line of our own.
void install_sound_quietly() {
    bool installed = false;
    {
        const QuietOutput quiet;
        installed = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0;
    }
    if (!installed) notes.push_back(std::string(no_sound_note) + allegro_error);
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
        register_sound_output();
        set_sound_buffer();  // for the library's own ALSA driver, where a player picks it
        install_sound_quietly();
    }
    if (install_timer() != 0)
        fatal(timer_failure_reason);
    start_gamepads();
}

void start_library_core() {
    std::fflush(stdout);
    (void)install_allegro(SYSTEM_NONE, &errno, std::atexit);
    take_signals_back();
}

bool have_system_driver() { return system_driver_running; }

const std::vector<std::string>& library_notes() { return notes; }
