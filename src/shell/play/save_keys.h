// What F5, F6, F7 and F12 do: the board's state saved into the current slot and
// loaded from it, the slot stepped 0 -> 9 -> 0, a screenshot saved. Each says on
// screen how it went (show_message); nothing is printed.
//
// What it offers
//   act_on_save_keys  the presses since the last look, acted on
//
// Who calls it, on which thread
//   The play phase, on the emulation thread, at every tick and look of the host and
//   at every look of the pause (host_tick): the board is between two instructions
//   then, so its state and picture can be taken and a state put back. The files are
//   written on the file writer's thread (file_writer.h) from copies taken here; a
//   load never waits for them: it takes the copy of a save still queued or under
//   way for its slot, or else reads the file.
#pragma once

void act_on_save_keys();
