// Hidden frames: the board run a few frames ahead of itself, its picture shown,
// and its state put back, so that the host can show at once what a frame or two
// later will show (run-ahead).
//
// What it offers
//   A start at a tick, a test whether they run, an end at once (each below).
//   They run through the ordinary run loop: once started, period_hook hands out
//   the tick's vector and the core runs on, with a host_tick of their own that does
//   no host work (no keys, no pad, no hand-over, nothing recorded). The core neither
//   sleeps nor waits for the tick source: each period's end raises the next tick
//   (period_raises_interrupt, tick_budget_periods 0), two a frame, as fast as the
//   host runs. Sound is muted (sound_muted): the edges are followed, nothing starts
//   or stops. The controls are read as the player holds them at the start.
//
// Who calls it, on which thread
//   The host, on the emulation thread: start_hidden_frames from its host_tick at a
//   tick (a call it answers as one; period_hook, where the state is exact), never
//   while paused or while another host_tick is in place of its own;
//   end_hidden_frames after cpu_run has returned, so that whatever reads the board
//   after the run sees its real state.
#pragma once

using show_hidden_frame_fn = void (*)();

// The board's state taken, and the run goes on through `frames` frames that nobody
// sees or hears. At the last hidden tick `show` runs with the picture of that
// moment; then the state is put back (registers, countdown, RAM, shift register,
// edge memories, vector toggle; the picture redrawn from RAM, its differences
// counted as changed), host_tick, the core's settings and the sound are the host's
// again, and period_hook goes on with the tick they started from, exactly as if
// they had never run.
// Two things end them early, the state put back and nothing shown: a look of the
// pause (a pause begun in them), for which the host's host_tick then runs on the
// board as it was; and a call of period_hook that the host raised (a tick of its
// source, a look), told from a hidden tick by the countdown, since hidden ticks come
// where a period ends. interrupt_pending is then raised again for the board put
// back, which takes it after its next instruction. One the host raises in the very
// instruction a hidden period ends in merges with that tick: the host may look for
// it when `show` runs.
// False, and nothing started, while the high-score watch (high_score_watch.h) waits
// for the game's set-up: what it writes must go into the real state.
bool start_hidden_frames(int frames, show_hidden_frame_fn show);
// True from the start until the state is put back.
bool hidden_frames_running();
// The state put back at once, if hidden frames run (after the run has ended in
// them, say).
void end_hidden_frames();
