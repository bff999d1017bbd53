#include "shell/play/host_work.h"

#include <atomic>
#include <chrono>
#include <initializer_list>

#include "board/board_hooks.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/input/keyboard_input.h"
#include "shell/play/high_score_keeping.h"
#include "shell/play/rewind.h"
#include "shell/play/run_ahead.h"
#include "shell/play/save_keys.h"
#include "shell/screen/display.h"
#include "shell/screen/presenter.h"

namespace {

// Tab held: each tick of the tick source brings this many ticks of the board, a
// whole instruction period apart, so the game runs this many times its pace with
// nothing idling between its ticks.
constexpr int fast_forward_factor = 4;
// A message of a key that acts while held stays up this long after each frame of it.
constexpr std::chrono::milliseconds held_message_time{100};
constexpr const char* fast_message = "fast ×4";

bool fast = false;           // fast-forwarding
int ticks_owed = 0;          // while fast: the board's ticks still owed for the source's last
uint64_t owed_tick_at = 0;   // the count of the next of them, 0 for none
uint64_t hand_over_at = 0;   // the count at which what the game drew after new input is shown, 0 for none
TickPlan planned = nullptr;  // the planned ticks, if any
uint64_t planned_at = 0;     // the count of the next planned tick, 0 for none

uint64_t a_period_on() { return cpu_instruction_count() + static_cast<uint64_t>(instr_period) + 1; }

// The one call the core makes for us: the soonest of what we wait for.
void ask_for_next_call() {
    uint64_t at = 0;
    for (const uint64_t c : {owed_tick_at, hand_over_at, planned_at})
        if (c != 0 && (at == 0 || c < at)) at = c;
    cpu_call_host_at(at);
}

// Fast-forward on or off. On, the ticks owed for the source tick just taken, the
// first a whole period on. Planned ticks owe none: their counts are fixed.
void set_fast(bool on) {
    fast = on;
    ticks_owed = on && planned == nullptr ? fast_forward_factor - 1 : 0;
    owed_tick_at = ticks_owed > 0 ? a_period_on() : 0;
}

// Whether this call of period_hook is a tick of the board; anything else is the
// host's own call. A source tick while fast owes the rest, from a whole period on.
bool take_board_tick(uint8_t requests) {
    const uint64_t now = cpu_instruction_count();
    if (planned != nullptr) {
        if (planned_at == 0 || now < planned_at) return false;
        planned_at = planned();
        return true;
    }
    if (requests & pending_tick) {
        if (fast) set_fast(true);
        return true;
    }
    if (owed_tick_at != 0 && now >= owed_tick_at) {
        owed_tick_at = --ticks_owed > 0 ? a_period_on() : 0;
        return true;
    }
    return false;
}

// Due now: the hand-over a whole period after new input.
bool take_hand_over() {
    if (hand_over_at == 0 || cpu_instruction_count() < hand_over_at) return false;
    hand_over_at = 0;
    return true;
}

void follow_screen_mode_key() {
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

// The frame's end: the board's state into the rewind ring, the high score followed,
// and the finished picture to the presenting thread, which shows it at once, so the
// frames reach the screen as evenly as the ticks come.
void end_frame() {
    record_frame();
    follow_high_score();
    if (!shows_ahead()) hand_over_picture();
}

// The end of the frames run ahead: their picture to the presenting thread.
void present_frames_ahead() { hand_over_picture(); }

// Backspace held: inside the tick, as the pause is, so that no instruction runs;
// at each frame's end of the tick source one stored frame is put back and shown, at
// the game's own pace. On release the board goes on from the frame put back last:
// period_hook hands out the vector its toggle now says, and the core runs on from
// the registers it now holds.
void rewind_while_held() {
    if (fast) set_fast(false);
    begin_rewind();
    show_message("rewinding");
    uint32_t source_ticks = 0;
    while (host_key_held(HostKey::rewind) && !close_requested.load(std::memory_order_acquire)) {
        const uint8_t requests = wait_for_requests();
        follow_screen_mode_key();
        if (!(requests & pending_tick) || ++source_ticks % ticks_per_frame != 0) continue;
        show_message(step_back() ? "rewinding" : "nothing older to rewind", held_message_time);
        hand_over_picture();
    }
    end_rewind();
}

}  // namespace

void start_host_work() {
    fast = false;
    ticks_owed = 0;
    owed_tick_at = 0;
    hand_over_at = 0;
    host_work = play_host_work;
}

void end_host_work() {
    host_work = tick_requested;
    set_fast(false);
    hand_over_at = 0;
    plan_ticks(nullptr);
}

void plan_ticks(TickPlan next) {
    planned = next;
    planned_at = next != nullptr ? next() : 0;
    ask_for_next_call();
}

// With run-ahead the picture goes over only at the end of the frames run ahead from
// a frame's end, which start when all else here is done.
bool play_host_work(uint8_t requests) {
    const bool tick = take_board_tick(requests);
    const bool hand_over_due = take_hand_over();
    bool frame_ends = false;
    follow_screen_mode_key();
    set_lasting_message(game_paused ? "paused" : "");  // up at the pause's first look, down after F2
    if (game_paused) {
        act_on_save_keys();
        hand_over_picture();
    } else if (!tick) {
        if ((hand_over_due || (requests & pending_stop)) && !shows_ahead()) hand_over_picture();
    } else {
        act_on_save_keys();
        if (host_key_held(HostKey::rewind) && going_back_refused == nullptr) {
            rewind_while_held();
        } else {
            frame_ends = tick_ends_frame();
            // Backspace held while rewinding is refused: the game plays on, and says why.
            if (frame_ends && host_key_held(HostKey::rewind)) show_message(going_back_refused, held_message_time);
            follow_fast_forward_key(frame_ends);
            if (frame_ends) end_frame();
        }
    }
    if ((requests & pending_input) && !game_paused) hand_over_at = a_period_on();
    ask_for_next_call();
    if (frame_ends && shows_ahead()) run_ahead(present_frames_ahead);
    return tick;
}
