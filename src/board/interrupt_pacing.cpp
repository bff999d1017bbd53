// Interrupt pacing: the timer's tick, the alternating vectors and the pause.
#include "board/interrupt_pacing.h"

#include <allegro.h>

#include <thread>

#include "board/board_hooks.h"
#include "board/controls.h"
#include "cpu/cpu.h"

uint8_t vector_toggle = 0;
bool game_paused = false;

// Runs on the timer's thread: one store and a wake-up for a run loop that sleeps
// until the tick. Ticks do not queue.
void timer_tick() {
    interrupt_pending.store(1, std::memory_order_release);
    interrupt_pending.notify_one();
}
END_OF_FUNCTION(timer_tick)

void request_stop() {
    close_requested.store(true, std::memory_order_release);
    timer_tick();
}

namespace {

// The input sources keep the controls current from their own threads while we
// wait; the host's tick work goes on (a gamepad is polled, the screen may be
// switched). A close request ends the pause too, and so does quit, as the close
// button would: a game held in the pause reads no input port.
void wait_for_resume() {
    game_paused = true;
    while (!control_held(Control::resume) && !close_requested.load(std::memory_order_acquire)) {
        if (take_quit_press()) {
            request_stop();
            break;
        }
        std::this_thread::sleep_for(pause_poll_interval);
        host_tick();
    }
    game_paused = false;
}

}  // namespace

uint16_t period_hook() {
    host_tick();
    if (control_held(Control::pause)) wait_for_resume();
    // The window's close button ends the run here rather than at a read of input
    // port 1, so that it also ends a game that never reads its inputs. The hook runs
    // at every tick, whether or not the game has interrupts enabled.
    if (close_requested.load(std::memory_order_acquire)) cpu_running = false;
    const uint8_t turn = vector_toggle++;
    return (turn & 1) ? 0x10 : 0x08;
}

void patch_hook(CpuRegisters&) {}
