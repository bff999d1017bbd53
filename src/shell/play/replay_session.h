// A replay recorded as the player plays (--record) or played back in the window
// (--playback), inside the play phase, on the emulation thread. A recording
// journals from power-on and writes its file at each checkpoint; at the end it is
// checked as --verify checks it, and one line says whether it plays back. A
// playback plans the journal's ticks (host_work.h) and paces them to the tick
// source (Tab: four to one), puts the journal's values on ports 1 and 2, and at its
// end pauses on the last frame: F2 plays on. Loading a state and rewinding are
// refused meanwhile (save_keys.h).
#pragma once

// Between cpu_start and the run, once the play phase's host work is in place; what
// it starts follows replay_request (replay_request.h).
void start_replay_session();
// After the run, with the file writer still running.
void end_replay_session();
// 3 when a playback went another way than its recording, else 0.
int replay_exit_status();
