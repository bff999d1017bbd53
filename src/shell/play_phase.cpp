#include "shell/play_phase.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/fatal.h"
#include "shell/gamepad_input.h"
#include "shell/library_setup.h"

namespace {

// Called by the library, on its own thread, when the window's close button is
// pressed; the board ends the run at the game's next read of input port 1, or at
// once when paused.
void close_button_pressed() { close_requested.store(true); }

// A 256x256 window in 8-bit colour. The library loads its default palette, the
// standard VGA one, with the mode, and clears the screen to colour 0.
bool open_game_screen() {
    if (!have_system_driver())
        return false;
    set_color_depth(8);
    set_window_title("Vexmoor");
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 256, 256, 0, 0) != 0)
        return false;
    set_close_button_callback(close_button_pressed);
    return true;
}

// Brings what the game drew since the last tick to the window.
void present_changes() {
    poll_gamepad();
    const PictureRect r = take_changes();
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) putpixel(screen, x, y, picture[y][x]);
}

}  // namespace

void run_play_phase() {
    if (have_system_driver()) {
        // Locking is a no-op on this host; the tick touches one atomic byte.
        LOCK_VARIABLE(interrupt_pending);
        LOCK_FUNCTION(timer_tick);
        install_int(timer_tick, 8);
    }
    if (!open_game_screen())
        fatal_on_own_line(screen_failure_reason);

    host_tick = present_changes;
    CpuRegisters start_regs;
    cpu_reset(start_regs);
    (void)cpu_run(start_regs);  // a copy; returns once the board has stopped the run

    std::free(work_ram);
    work_ram = nullptr;
    std::free(rom_image);
    rom_image = nullptr;

    std::fputs("\nThank you for Playing this game with my emulator! :-)", stdout);
    std::fflush(stdout);
}
