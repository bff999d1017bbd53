// Interrupt pacing: the tick, the host's looks, the alternating vectors and the pause.
#include "board/interrupt_pacing.h"

#include <atomic>
#include <thread>

#include "board/board_hooks.h"
#include "board/controls.h"
#include "cpu/cpu.h"

uint8_t vector_toggle = 0;
bool game_paused = false;

namespace {

std::atomic<bool> look_requested{false};

void raise_interrupt_pending() {
    interrupt_pending.store(1, std::memory_order_release);
    interrupt_pending.notify_one();
}

// The input sources keep the controls current from their own threads while we
// wait; the host's work goes on (a gamepad is polled, the screen may be switched).
// A close request ends the pause too, and so does quit, as the close button
// would: a game held in the pause reads no input port.
void wait_for_resume() {
    game_paused = true;
    while (!control_held(Control::resume) && !close_requested.load(std::memory_order_acquire)) {
        if (take_quit_press()) {
            request_stop();
            break;
        }
        std::this_thread::sleep_for(pause_poll_interval);
        (void)host_tick();
    }
    game_paused = false;
}

}  // namespace

// Runs on the tick source's thread: one store and a wake-up for a run loop that
// sleeps until the tick. Ticks do not queue.
void timer_tick() { raise_interrupt_pending(); }

void request_host_look() {
    look_requested.store(true, std::memory_order_release);
    raise_interrupt_pending();
}

bool take_host_look_request() { return look_requested.exchange(false, std::memory_order_acq_rel); }

// A look, not a tick: the game gets no interrupt of it.
void request_stop() {
    close_requested.store(true, std::memory_order_release);
    request_host_look();
}

uint16_t period_hook() {
    const bool tick = host_tick();
    if (tick && control_held(Control::pause)) wait_for_resume();
    // A stop request (the close button, a signal, a lost display) ends the run here
    // rather than at a read of input port 1, so that it also ends a game that never
    // reads its inputs. The hook runs at every tick and look, whether or not the
    // game has interrupts enabled.
    if (close_requested.load(std::memory_order_acquire)) cpu_running = false;
    if (!tick) return no_interrupt_vector;
    const uint8_t turn = vector_toggle++;
    return (turn & 1) ? 0x10 : 0x08;
}

void patch_hook(CpuRegisters&) {}
