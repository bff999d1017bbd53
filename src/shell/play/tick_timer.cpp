#include "shell/play/tick_timer.h"

#include <allegro.h>

#include "board/board_hooks.h"
#include "cpu/cpu.h"

// The library's timer thread makes each period about one of its units (1/1193181 s)
// longer than asked: measured over 10 s, five runs each, 9943 units (BPS_TO_TIMER(120))
// gave 119.988 ticks a second and 9942 gave 120.000; at 60 and 480 a second one unit
// less measured closest too. So the nearest whole period is asked for, less that unit.
long tick_timer_period(int per_second) { return (TIMERS_PER_SECOND + per_second / 2) / per_second - 1; }

bool set_tick_rate(int per_second) {
    // Locking is a no-op on this host; the tick stores one atomic byte and wakes
    // the run loop if it sleeps on it.
    LOCK_VARIABLE(interrupt_pending);
    LOCK_FUNCTION(timer_tick);
    // For a function already installed the call only changes its period.
    return install_int_ex(timer_tick, tick_timer_period(per_second)) == 0;
}

void stop_ticks() { remove_int(timer_tick); }
