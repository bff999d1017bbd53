// Hidden frames: the state taken at a tick, the run on through the hidden ticks,
// the picture shown and the state put back.
#include "board/hidden_frames.h"

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/high_score_watch.h"
#include "board/interrupt_pacing.h"
#include "board/sound_triggers.h"
#include "cpu/cpu.h"

namespace {

bool running = false;
int ticks_left = 0;  // hidden ticks still to come; the last one shows its picture
show_hidden_frame_fn shown_by = nullptr;
BoardSnapshot taken;  // the board at the tick they started from, 8 KiB, off the stack

// The host's own, while the hidden frames stand in for them.
host_tick_fn host_own_tick = nullptr;
int32_t host_tick_budget = 0;
bool host_period_raises = false;

void put_back() {
    (void)put_board_snapshot(taken);  // fits: taken from this board at a tick
    host_tick = host_own_tick;
    tick_budget_periods = host_tick_budget;
    period_raises_interrupt = host_period_raises;
    sound_muted = false;
    running = false;
}

// Every call is a tick of the board, whose vector period_hook hands out: a hidden
// tick, or, once the state is put back, the tick the hidden frames started from.
bool hidden_tick() {
    // A hidden tick is raised where a period ends, with the period just reloaded;
    // the host's (a tick of its tick source, a look) comes after an instruction counted
    // within one.
    const bool host_raised = instr_countdown != instr_period;
    if (game_paused) {
        put_back();
        return host_tick();  // the host's look of the pause
    }
    if (host_raised) {
        put_back();
        interrupt_pending.store(1, std::memory_order_relaxed);  // for the host, at once
        return true;
    }
    if (--ticks_left == 0) {
        shown_by();
        put_back();
    }
    return true;
}

}  // namespace

bool start_hidden_frames(int frames, show_hidden_frame_fn show) {
    if (running || frames <= 0 || high_score_watch_armed()) return false;
    take_board_snapshot(taken);
    host_own_tick = host_tick;
    host_tick_budget = tick_budget_periods;
    host_period_raises = period_raises_interrupt;
    shown_by = show;
    ticks_left = frames * static_cast<int>(ticks_per_frame);
    host_tick = hidden_tick;
    tick_budget_periods = 0;
    period_raises_interrupt = true;
    instr_countdown = instr_period;  // the first hidden tick a whole period on
    sound_muted = true;
    running = true;
    return true;
}

bool hidden_frames_running() { return running; }

void end_hidden_frames() {
    if (running) put_back();
}
