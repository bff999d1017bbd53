// What F5, F6, F7 and F12 do: the board's state saved into the current slot and
// loaded from it, the slot stepped 0 -> 9 -> 0, a screenshot saved. Each says on
// screen how it went (show_message); nothing is printed. States are taken and put
// back at a tick alone, so a state loaded goes on exactly as the board it was saved
// from did. A load never waits for the file writer: it takes the copy of a save
// still queued or under way for its slot, or else reads the file.
//
// Who calls it, on which thread
//   The play phase, on the emulation thread, at every tick of the board and at every
//   look of the pause (host_work.h), before the tick's vector is handed out; the
//   files are written on the file writer's thread (file_writer.h) from copies.
#pragma once

void act_on_save_keys();

// While set, loading a state and rewinding are refused, with this message on
// screen: a replay records or plays, and its journal holds the board's course
// from power-on. nullptr (the default): both work.
extern const char* going_back_refused;
