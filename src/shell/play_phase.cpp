#include "shell/play_phase.h"

#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/display.h"
#include "shell/fatal.h"
#include "shell/gamepad_input.h"
#include "shell/keyboard_input.h"
#include "shell/library_setup.h"
#include "shell/presenter.h"
#include "shell/tick_timer.h"

namespace {

// How many instruction periods a game that waits by polling memory may run per
// tick before the host sleeps until the next tick (tick_budget_periods): 2, which
// leaves a game at least 10,001 instructions with interrupts enabled in every tick.
// The real 2 MHz board runs about 16,700 cycles in a tick at 120 a second, some
// 2,200 instructions, all work included; the demo game does its work in its
// interrupt handlers, with interrupts disabled, which the budget never cuts, and
// runs at most 4 instructions a tick with them enabled; the test programs a few
// dozen. Each period more would cost a polling game about half a per cent of a
// host core (measured, the whole program with a 672x768 window: 3.7-4.0 % at 2,
// 3.9-4.6 % at 3).
constexpr int32_t play_tick_budget_periods = 2;

// The host's work at each tick, on the emulation thread (host_tick): the gamepad
// polled, a request for the other screen mode passed on, and the picture's changes
// handed to the presenting thread, which brings them to the screen.
void play_tick() {
    poll_gamepad();
    if (screen_mode_switch_requested.exchange(false, std::memory_order_acq_rel)) request_screen_mode_switch();
    hand_over_picture();
}

}  // namespace

void run_play_phase() {
    if (have_system_driver()) (void)set_tick_rate(board_ticks_per_second);
    if (!have_system_driver() || !open_display(picture))
        fatal_on_own_line(screen_failure_reason);
    start_presenter();

    host_tick = play_tick;
    tick_budget_periods = play_tick_budget_periods;
    CpuRegisters start_regs;
    cpu_reset(start_regs);
    (void)cpu_run(start_regs);  // a copy; returns once the board has stopped the run
    host_tick = [] {};
    stop_presenter();
    close_display();

    std::free(work_ram);
    work_ram = nullptr;
    std::free(rom_image);
    rom_image = nullptr;

    std::fputs("\nThank you for Playing this game with my emulator! :-)", stdout);
    std::fflush(stdout);
}
