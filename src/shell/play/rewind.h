// Rewinding play: the board's state kept once a video frame in the rewind ring
// (rewind_ring.h, the last minute of play), and put back frame by frame while the
// player holds the rewind key; the ring is kept across a load, so a rewind can go
// back past one. The play phase calls it on the emulation thread, at a tick
// (host_work.h), where the board is between two instructions.
#pragma once

// The board as it is now, into the ring.
void record_frame();
// Every effect stops: nothing sounds while rewinding.
void begin_rewind();
// The newest stored frame put back and forgotten, its picture drawn; false, and
// nothing changed, when no frame is left.
bool step_back();
// The looping effects that the board's state has switched on sound again, and play
// goes on from there.
void end_rewind();
