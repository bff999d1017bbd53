#include "shell/play/play_phase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/input/gamepad_input.h"
#include "shell/input/keyboard_input.h"
#include "shell/play/high_score_keeping.h"
#include "shell/play/rewind.h"
#include "shell/play/run_ahead.h"
#include "shell/play/save_keys.h"
#include "shell/play/tick_timer.h"
#include "shell/saves/file_writer.h"
#include "shell/screen/display.h"
#include "shell/screen/presenter.h"
#include "shell/startup/fatal.h"
#include "shell/startup/library_setup.h"
#include "shell/startup/start_up.h"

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
// 3.9-4.6 % at 3). Fast-forward keeps it: its extra ticks are pending when the
// period ends, so nothing idles between them.
constexpr int32_t play_tick_budget_periods = 2;

// Tab held: each tick of the timer brings this many ticks of the board, a whole
// instruction period apart (the period's end raises the next one), so the game runs
// this many times its pace with nothing idling between its ticks. A timer four
// times as fast did the same on an idle machine, but on a busy one its thread
// wakes late and its ticks merge: 1.3-3.2 times the pace with two busy cores,
// where the timer's own 120 a second held.
constexpr int fast_forward_factor = 4;
// A message of a key that acts while held stays up this long after each frame of it.
constexpr std::chrono::milliseconds held_message_time{100};
constexpr const char* fast_message = "fast ×4";

uint32_t ticks = 0;  // the ticks of play; the pause's looks at the keys are none
bool fast = false;   // fast-forwarding
int ticks_owed = 0;  // while fast: the board's ticks still owed for the timer's last

bool next_tick_ends_frame() { return ++ticks % ticks_per_frame == 0; }

// At every look of the host, ticking or paused: the gamepad polled, a request for
// the other screen mode passed on.
void look_at_the_pad_and_screen_keys() {
    poll_gamepad();
    if (take_host_key_press(HostKey::screen_mode)) request_screen_mode_switch();
}

void set_fast(bool on) {
    fast = on;
    ticks_owed = 0;
    period_raises_interrupt = false;
}

// Inside the tick, at each of them while fast: the timer's own starts a whole
// period, whose end raises the next tick, until the last one owed.
void owe_ticks() {
    if (ticks_owed > 0) {
        --ticks_owed;  // this tick was one of them
    } else {
        ticks_owed = fast_forward_factor - 1;  // the timer's own
        instr_countdown = instr_period;
    }
    period_raises_interrupt = ticks_owed > 0;
}

void follow_fast_forward_key(bool frame_ends) {
    const bool held = host_key_held(HostKey::fast_forward);
    if (held != fast) {
        set_fast(held);
        if (held) show_message(fast_message);
    } else if (fast && frame_ends) {
        show_message(fast_message, held_message_time);
    }
    if (fast) owe_ticks();
}

// The tick the run loop would have taken, taken here instead.
void wait_for_tick() {
    interrupt_pending.wait(0, std::memory_order_acquire);
    interrupt_pending.store(0, std::memory_order_relaxed);
}

// Backspace held: inside the tick, as the pause is, so that no instruction runs;
// at each frame's end one stored frame is put back and shown, at the game's own
// pace. The keys that save and load wait for its end. On release the board goes on
// from the frame put back last: period_hook hands out the vector its toggle now
// says, and the core runs on from the registers it now holds.
void rewind_while_held() {
    if (fast) set_fast(false);
    begin_rewind();
    show_message("rewinding");
    while (host_key_held(HostKey::rewind) && !close_requested.load(std::memory_order_acquire)) {
        wait_for_tick();
        look_at_the_pad_and_screen_keys();
        if (next_tick_ends_frame())
            show_message(step_back() ? "rewinding" : "nothing older to rewind", held_message_time);
        hand_over_picture();
    }
    end_rewind();
}

// The host's work at each tick, on the emulation thread (host_tick), and at each
// look of the pause: the keys acted on, the ring and the high score fed once a
// frame, and the picture's changes handed to the presenting thread, which brings
// them to the screen, or, with run-ahead at the game's own pace, the picture of the
// frames ahead at each frame's end. While paused, saving, loading, the slot and
// screenshots work; rewinding and fast-forward do not. The work of a frame's end
// goes before present_ahead: from there the board runs hidden frames.
void play_tick() {
    look_at_the_pad_and_screen_keys();
    act_on_save_keys();
    if (!game_paused) {
        if (host_key_held(HostKey::rewind)) {
            rewind_while_held();
        } else {
            const bool frame_ends = next_tick_ends_frame();
            follow_fast_forward_key(frame_ends);
            if (frame_ends) {
                record_frame();
                follow_high_score();
            }
            if (!fast && present_ahead(frame_ends)) return;
        }
    }
    hand_over_picture();
}

}  // namespace

void run_play_phase() {
    start_keeping_high_score(keep_high_scores);
    set_run_ahead(run_ahead_frames);
    if (have_system_driver()) (void)set_tick_rate(board_ticks_per_second);
    if (!have_system_driver() || !open_display(picture))
        fatal_on_own_line(screen_failure_reason);
    start_presenter();
    start_file_writer();

    host_tick = play_tick;
    tick_budget_periods = play_tick_budget_periods;
    CpuRegisters start_regs;
    cpu_reset(start_regs);
    (void)cpu_run(start_regs);  // a copy; returns once the board has stopped the run
    finish_run_ahead();  // whatever reads the board from here sees its real state
    host_tick = [] {};
    set_fast(false);
    keep_high_score_at_end();
    stop_file_writer();  // a save under way is finished, and says so
    stop_presenter();
    close_display();

    std::free(work_ram);
    work_ram = nullptr;
    std::free(rom_image);
    rom_image = nullptr;

    std::fputs("\nThank you for Playing this game with my emulator! :-)", stdout);
    std::fflush(stdout);
}
