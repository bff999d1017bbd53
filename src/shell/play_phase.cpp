#include "shell/play_phase.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "cpu/cpu.h"
#include "shell/display.h"
#include "shell/fatal.h"
#include "shell/gamepad_input.h"
#include "shell/keyboard_input.h"
#include "shell/library_setup.h"

namespace {

// How many instruction periods a game that waits by polling memory may run per
// tick before the host sleeps until the next tick (tick_budget_periods): 2, which
// leaves a game at least 10,001 instructions with interrupts enabled in every tick.
// The real 2 MHz board runs about 2,300 instructions in a tick, all work included;
// the demo game does its work in its interrupt handlers, with interrupts disabled,
// which the budget never cuts, and runs at most 4 instructions a tick with them
// enabled; the test programs a few dozen. Each period more would cost a polling
// game about 1 % of a host core (measured: 4.6 % for the whole program at 2, 5.9 %
// at 3).
constexpr int32_t play_tick_budget_periods = 2;

// The host's work at each tick, on the emulation thread (host_tick): the gamepad
// polled, the other screen mode when the player asked for it, then the picture's
// changes.
void play_tick() {
    poll_gamepad();
    if (screen_mode_switch_requested.exchange(false, std::memory_order_acq_rel)) toggle_fullscreen();
    present_picture();
}

}  // namespace

void run_play_phase() {
    if (have_system_driver()) {
        // Locking is a no-op on this host; the tick stores one atomic byte and
        // wakes the run loop if it sleeps on it.
        LOCK_VARIABLE(interrupt_pending);
        LOCK_FUNCTION(timer_tick);
        install_int(timer_tick, 8);
    }
    if (!have_system_driver() || !open_display())
        fatal_on_own_line(screen_failure_reason);

    host_tick = play_tick;
    tick_budget_periods = play_tick_budget_periods;
    CpuRegisters start_regs;
    cpu_reset(start_regs);
    (void)cpu_run(start_regs);  // a copy; returns once the board has stopped the run
    host_tick = [] {};
    close_display();

    std::free(work_ram);
    work_ram = nullptr;
    std::free(rom_image);
    rom_image = nullptr;

    std::fputs("\nThank you for Playing this game with my emulator! :-)", stdout);
    std::fflush(stdout);
}
