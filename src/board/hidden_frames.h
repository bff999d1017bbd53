// Hidden frames: the board run a few frames ahead of itself, its picture shown and
// its state put back, so that the host can show at once what a frame or two later
// will show (run-ahead).
//
// They run through the ordinary run loop: once started, period_hook hands out the
// tick's vector and the core runs on, with a host_work of their own that does no
// host work (no keys, no hand-over, nothing recorded) and takes a hidden tick a
// whole instruction period after the last (cpu_call_host_after), as fast as the host
// runs, two a frame. Sound is muted (sound_muted): the edges are followed, nothing
// starts or stops. The controls are read as the player holds them. The host starts
// them on the emulation thread, from its host_work at a tick, never while paused or
// while another host_work stands in for its own; end_hidden_frames after cpu_run.
#pragma once

using show_hidden_frame_fn = void (*)();

// The board's state taken, and the run goes on through `frames` frames that nobody
// sees or hears. At the last hidden tick `show` runs with the picture of that
// moment; then the state is put back (registers, countdown, count, the host's call
// to come, RAM, shift register, edge memories, vector toggle; the picture redrawn
// from RAM, its differences counted as changed), host_work and the sound are the
// host's again, and period_hook goes on with the tick they started from, exactly as
// if they had never run.
// A request of the host's (a tick, its input, a stop) ends them early, the state
// put back and nothing shown: the request is raised again for the board put back,
// which takes it after its next instruction; so does a pause begun in them, whose
// looks then run the host's own work.
// False, and nothing started, while the high-score watch (high_score_watch.h) waits
// for the game's set-up: what it writes must go into the real state.
bool start_hidden_frames(int frames, show_hidden_frame_fn show);
// True from the start until the state is put back.
bool hidden_frames_running();
// The state put back at once, if hidden frames run (after the run has ended in
// them, say).
void end_hidden_frames();
