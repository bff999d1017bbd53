// What a replay's run says on the console: --verify's lines and the first
// checkpoint that did not match, written as every line of the program's own is
// (console_streams.h). Called on the emulation thread by main (--verify), the
// play phase's playback and the video's renderer.
#pragma once

#include <cstdint>

// --verify: the requested replay (replay_request.h) run on the board start-up set
// up, its lines on standard output, "replay diverges at frame N" on standard
// error at the first checkpoint that did not match. Returns the exit status: 0,
// or 3 when it went another way.
int verify_requested_replay();

// The line of a checkpoint that did not match, on standard error, once a run.
void say_replay_diverges(uint32_t frame);
