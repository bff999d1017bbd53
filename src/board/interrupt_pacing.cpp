// Interrupt pacing: the tick, the alternating vectors and the pause.
#include "board/interrupt_pacing.h"

#include <atomic>
#include <thread>

#include "board/board_hooks.h"
#include "board/controls.h"
#include "cpu/cpu.h"

uint8_t vector_toggle = 0;
bool game_paused = false;

namespace {

// The input sources keep the controls current from their own threads while we
// wait; the host's work goes on with whatever it was asked for meanwhile (its keys,
// the screen's mode). A close request ends the pause too, and so does quit, as the
// close button would: a game held in the pause reads no input port.
void wait_for_resume() {
    game_paused = true;
    while (!control_held(Control::resume) && !close_requested.load(std::memory_order_acquire)) {
        if (take_quit_press()) {
            request_stop();
            break;
        }
        std::this_thread::sleep_for(pause_poll_interval);
        (void)host_work(take_requests());
    }
    game_paused = false;
}

uint16_t next_vector() {
    const uint8_t turn = vector_toggle++;
    return (turn & 1) ? 0x10 : 0x08;
}

}  // namespace

// Runs on the tick source's thread. Ticks do not queue.
void timer_tick() { raise_pending(pending_tick); }

void request_stop() {
    close_requested.store(true, std::memory_order_release);
    raise_pending(pending_stop);
}

bool tick_ends_frame() { return (vector_toggle & 1) != 0; }

uint16_t period_hook() {
    const bool tick = host_work(period_requests);
    if (tick && control_held(Control::pause)) wait_for_resume();
    // A stop request (the close button, a signal, a lost display) ends the run here
    // rather than at a read of input port 1, so that it also ends a game that never
    // reads its inputs. The hook runs at every request, whether or not the game has
    // interrupts enabled.
    if (close_requested.load(std::memory_order_acquire)) cpu_running = false;
    return tick ? next_vector() : no_interrupt_vector;
}

void patch_hook(CpuRegisters&) {}
