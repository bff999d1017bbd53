// The play phase's work at each call of period_hook (host_work, board_hooks.h).
//
// A call is a tick of the board when it answers a tick of the tick source, or one
// that fast-forward owes a whole period later, or (with plan_ticks) the count of a
// planned tick. At a tick: the keys that save and load (so states are taken and put
// back at ticks alone), the rewind, the fast-forward and the frame's end (the rewind
// ring, the high score, the picture handed over, run-ahead). After the host's input:
// a call a period on, which hands over what the game drew once it had read it.
// While paused, at each look of the pause: the save keys, the picture. Later calls
// are asked of the core at a count (cpu_call_host_at), never by moving a period.
// The emulation thread alone runs it; the play phase starts and ends it.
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
