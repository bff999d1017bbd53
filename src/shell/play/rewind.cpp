#include "shell/play/rewind.h"

#include "board/board_snapshot.h"
#include "board/rewind_ring.h"
#include "board/sound_triggers.h"

namespace {

RewindRing ring;
BoardSnapshot frame;  // a scratch record, 8 KiB, kept off the stack

}  // namespace

void record_frame() {
    take_board_snapshot(frame);
    ring_push(ring, frame);
}

void begin_rewind() { stop_all_effects(); }

bool step_back() { return ring_pop(ring, frame) && put_board_snapshot(frame); }

void end_rewind() { restart_held_loops(); }
