// Rewinding play: the board's state kept once a video frame in the rewind ring
// (rewind_ring.h, the last minute of play), and put back frame by frame while the
// player holds the rewind key.
//
// What it offers
//   record_frame  the board as it is now, into the ring
//   begin_rewind  every effect stops: nothing sounds while rewinding
//   step_back     the newest stored frame put back and forgotten, its picture
//                 drawn; false, and nothing changed, when no frame is left
//   end_rewind    the looping effects that the board's state has switched on sound
//                 again, and play goes on from there
// The ring is kept across a load, so rewinding after one goes back past it.
//
// Who calls it, on which thread
//   The play phase, on the emulation thread, at a tick (host_work.h), where the
//   board is between two instructions.
#pragma once

void record_frame();
void begin_rewind();
bool step_back();
void end_rewind();
