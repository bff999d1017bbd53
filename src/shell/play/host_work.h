// The play phase's work at each call of period_hook (board_hooks.h's host_work).
//
// Which call is a tick of the board: one of the tick source's, or, while
// fast-forwarding, one of the ticks owed for it, a whole instruction period apart;
// or, when the ticks are planned (plan_ticks), the call at each planned count,
// whatever the tick source does. At a tick: the keys that save and load (so a state
// is taken and put back only where the board takes a tick), the rewind, the
// fast-forward, the frame's end (the rewind ring, the high score, the picture to the
// presenting thread, run-ahead). At the host's input: a call a whole period on,
// which hands over what the game drew once it had read it. While paused, at each
// look of the pause: the keys that save and load, the picture handed over. Every
// later call it wants it asks of the core (cpu_call_host_at), never moving a period.
// The emulation thread alone runs it; the play phase starts and ends it around the run.
#pragma once

#include <cstdint>

// Puts play_host_work in place of the board's default, with nothing owed or due.
void start_host_work();
// The default back, fast-forward off, nothing planned.
void end_host_work();
bool play_host_work(uint8_t requests);

// The board's ticks at the counts `next` gives (cpu_instruction_count), one after
// another, 0 for no more; the tick source's ticks are then not the board's. nullptr
// goes back to the tick source. Before the run or from period_hook.
using TickPlan = uint64_t (*)();
void plan_ticks(TickPlan next);
