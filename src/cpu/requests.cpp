// The request mask: raised from any thread, taken and waited for by the run loop
// and the board's pause. Apart from the run loop, so that a program that only
// raises requests (a stop from a signal's thread) links none of the loop.
#include "cpu/cpu.h"

void raise_pending(uint8_t bits) {
    interrupt_pending.fetch_or(bits, std::memory_order_release);
    interrupt_pending.notify_one();
}

void wait_for_interrupt_pending() { interrupt_pending.wait(0, std::memory_order_acquire); }

uint8_t take_requests() { return interrupt_pending.exchange(0, std::memory_order_acq_rel); }

uint8_t wait_for_requests() {
    wait_for_interrupt_pending();
    return take_requests();
}
