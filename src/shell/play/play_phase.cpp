#include "shell/play/play_phase.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/input/keyboard_input.h"
#include "shell/input/x_key_events.h"
#include "shell/play/high_score_keeping.h"
#include "shell/play/lost_display.h"
#include "shell/play/rewind.h"
#include "shell/play/run_ahead.h"
#include "shell/play/save_keys.h"
#include "shell/play/tick_source.h"
#include "shell/saves/file_writer.h"
#include "shell/screen/display.h"
#include "shell/screen/display_loss.h"
#include "shell/screen/presenter.h"
#include "shell/startup/fatal.h"
#include "shell/startup/library_setup.h"
#include "shell/startup/start_up.h"

namespace {

// How many instruction periods a game that waits by polling memory may run after
// a tick or a look before the host sleeps until the next one (tick_budget_periods):
// 2, which leaves a game at least 10,001 instructions with interrupts enabled each
// time. The real 2 MHz board runs about 2,200 instructions in a tick, all work
// included; work done with interrupts disabled (the demo's interrupt handlers) is
// never cut. docs/design-notes.md has what more periods cost.
constexpr int32_t play_tick_budget_periods = 2;

// Tab held: each tick of the tick source brings this many ticks of the board, a
// whole instruction period apart (the period's end raises the next one), so the
// game runs this many times its pace with nothing idling between its ticks.
constexpr int fast_forward_factor = 4;
// A message of a key that acts while held stays up this long after each frame of it.
constexpr std::chrono::milliseconds held_message_time{100};
constexpr const char* fast_message = "fast ×4";

uint32_t ticks = 0;        // the ticks of play; the pause's looks are none
uint32_t ticks_taken = 0;  // the tick source's count at the last of its ticks taken
bool fast = false;         // fast-forwarding
int ticks_owed = 0;        // while fast: the board's ticks still owed for the source's last
// After a look that the keys asked for, one more look a whole instruction period
// later hands over what the game drew once it had read them.
bool second_look_due = false;

bool next_tick_ends_frame() { return ++ticks % ticks_per_frame == 0; }

// Fast-forward on or off. On, the ticks owed for the source tick just taken, the
// first a whole period on.
void set_fast(bool on) {
    fast = on;
    ticks_owed = on ? fast_forward_factor - 1 : 0;
    if (on) instr_countdown = instr_period;
}

// Whether this call of period_hook is a tick of the board: a new one of the tick
// source's, or while fast one of those owed for it (a look that comes first takes
// the owed one's place). Anything else is a look of the host. A source tick while
// fast owes the rest, from a whole period on.
bool take_tick() {
    // interrupt_pending was seen set before this call: the count stored before it
    // is seen too.
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint32_t raised = ticks_raised();
    if (raised != ticks_taken) {
        ticks_taken = raised;
        if (fast) set_fast(true);
        return true;
    }
    if (fast && ticks_owed > 0) {
        --ticks_owed;
        return true;
    }
    return false;
}

// The period's end raises interrupt_pending while an owed tick or the second look
// waits for it.
void arm_period_end() { period_raises_interrupt = (fast && ticks_owed > 0) || second_look_due; }

// At every look of the host, ticking or paused: a request for the other screen
// mode passed on.
void look_at_the_screen_keys() {
    if (take_host_key_press(HostKey::screen_mode)) request_screen_mode_switch();
}

void follow_fast_forward_key(bool frame_ends) {
    const bool held = host_key_held(HostKey::fast_forward);
    if (held != fast) {
        set_fast(held);
        if (held) show_message(fast_message);
    } else if (fast && frame_ends) {
        show_message(fast_message, held_message_time);
    }
}

// Whether the picture shown is the run-ahead's, which then hands it over itself:
// with run-ahead, at the game's own pace.
bool shows_ahead() { return !fast && picture_runs_ahead(); }

// The frame's end, every second tick: the board's state into the rewind ring, the
// high score followed, and the finished picture to the presenting thread, which
// shows it at once, so the frames reach the screen as evenly as the ticks come.
void end_frame() {
    record_frame();
    follow_high_score();
    if (!shows_ahead()) hand_over_picture();
}

// The end of the frames run ahead: their picture to the presenting thread, and a
// tick of the source that came while they ran raised again for the board put back.
void present_frames_ahead() {
    hand_over_picture();
    if (ticks_raised() != ticks_taken) interrupt_pending.store(1, std::memory_order_relaxed);
}

// The tick (or look) that the run loop would have taken, taken here instead: the
// run's one wait, and the flag cleared as the run loop clears it.
void wait_for_tick_or_look() {
    wait_for_interrupt_pending();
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
        wait_for_tick_or_look();
        look_at_the_screen_keys();
        if (!take_tick() || !next_tick_ends_frame()) continue;
        show_message(step_back() ? "rewinding" : "nothing older to rewind", held_message_time);
        hand_over_picture();
    }
    end_rewind();
}

// The host's work at each call of period_hook, on the emulation thread
// (host_tick), and at each look of the pause: the keys acted on; at a tick the
// rewind, the fast-forward and the frame's end; after a key came, a second look
// armed a whole period on, which hands over what the game drew once it had read
// the key. While paused, saving, loading, the slot and screenshots work,
// and every look hands the picture over; rewinding and fast-forward do not.
// With run-ahead the picture goes over only at the end of the frames run ahead
// from a frame's end, which start when all else here is done.
bool play_tick() {
    const bool tick = take_tick();
    const bool keys_asked = take_host_look_request();
    bool frame_ends = false;
    look_at_the_screen_keys();
    act_on_save_keys();
    if (game_paused) {
        hand_over_picture();
    } else if (!tick) {
        if (!keys_asked && !shows_ahead()) hand_over_picture();  // the second look, or a stop's
        second_look_due = false;
    } else if (host_key_held(HostKey::rewind)) {
        rewind_while_held();
    } else {
        frame_ends = next_tick_ends_frame();
        follow_fast_forward_key(frame_ends);
        if (frame_ends) end_frame();
    }
    if (keys_asked && !game_paused) {
        second_look_due = true;
        instr_countdown = instr_period;
    }
    arm_period_end();
    if (frame_ends && shows_ahead()) run_ahead(present_frames_ahead);
    return tick;
}

}  // namespace

void run_play_phase() {
    start_keeping_high_score(keep_high_scores);
    set_run_ahead(run_ahead_frames);
    if (!have_system_driver() || !open_display(picture)) fatal_on_own_line(screen_failure_reason);
    (void)start_x_key_events();  // without it, the library's keyboard callback stays
    start_presenter();
    start_file_writer();

    host_tick = play_tick;
    tick_budget_periods = play_tick_budget_periods;
    ticks_taken = ticks_raised();
    start_tick_source();
    CpuRegisters start_regs;
    cpu_reset(start_regs);
    note_run_started();
    (void)cpu_run(start_regs);  // a copy; returns once the board has stopped the run
    finish_run_ahead();  // whatever reads the board from here sees its real state
    stop_tick_source();
    host_tick = [] { return true; };
    set_fast(false);
    second_look_due = false;
    arm_period_end();
    keep_high_score_at_end();
    stop_file_writer();  // a save under way is finished, and says so
    note_run_written();
    stop_here_if_display_lost();
    stop_presenter();
    stop_here_if_display_lost();
    stop_x_key_events();
    close_display();

    std::free(work_ram);
    work_ram = nullptr;
    std::free(rom_image);
    rom_image = nullptr;

    std::fputs("\nThank you for Playing this game with my emulator! :-)", stdout);
    std::fflush(stdout);
}
