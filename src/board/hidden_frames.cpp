// Hidden frames: the state taken at a tick, the run on through the hidden ticks,
// the picture shown and the state put back.
#include "board/hidden_frames.h"

#include <cstdint>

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
BoardSnapshot taken;          // the board at the tick they started from, 8 KiB, off the stack
uint64_t taken_count = 0;     // the core's count there
uint64_t host_call = 0;       // the call the host had asked for, 0 for none
host_work_fn host_own_work = nullptr;

constexpr uint8_t host_requests = pending_tick | pending_input | pending_stop;

void put_back() {
    (void)put_board_snapshot(taken);  // fits: taken from this board at a tick
    cpu_set_instruction_count(taken_count);
    cpu_call_host_at(host_call);
    host_work = host_own_work;
    sound_muted = false;
    running = false;
}

// As far apart as a period's end would bring them.
void call_at_next_hidden_tick() { cpu_call_host_after(static_cast<uint64_t>(instr_period) + 1); }

// Every call is a tick of the board, whose vector period_hook hands out: a hidden
// tick, or, once the state is put back, the tick the hidden frames started from.
bool hidden_work(uint8_t requests) {
    if (game_paused) {
        put_back();
        return host_work(requests);  // the host's look of the pause
    }
    if (requests & host_requests) {
        put_back();
        raise_pending(requests & host_requests);  // for the host, after one instruction
        return true;
    }
    if (--ticks_left == 0) {
        shown_by();
        put_back();
    } else {
        call_at_next_hidden_tick();
    }
    return true;
}

}  // namespace

bool start_hidden_frames(int frames, show_hidden_frame_fn show) {
    if (running || frames <= 0 || high_score_watch_armed()) return false;
    take_board_snapshot(taken);
    taken_count = cpu_instruction_count();
    host_call = cpu_host_call();
    host_own_work = host_work;
    shown_by = show;
    ticks_left = frames * static_cast<int>(ticks_per_frame);
    host_work = hidden_work;
    call_at_next_hidden_tick();
    sound_muted = true;
    running = true;
    return true;
}

bool hidden_frames_running() { return running; }

void end_hidden_frames() {
    if (running) put_back();
}
