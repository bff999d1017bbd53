// Hidden frames: the board run a few frames ahead of itself, its picture shown,
// and its state put back, so that the host can show now what a frame or two later
// will show (run-ahead).
//
// What it offers
//   start_hidden_frames  at a tick, from host_tick: the board's state taken, and
//                        the run goes on through `frames` frames that nobody sees
//                        or hears; at the last one's end `show` is called with the
//                        picture of that moment, and the state taken is put back.
//                        False, and nothing started, while the high-score watch
//                        (high_score_watch.h) waits for the game's set-up: what it
//                        writes must go into the real state
//   hidden_frames_running  true from the start until the state is put back
//   end_hidden_frames    the state put back at once, if hidden frames run (after
//                        the run has ended in them, say)
//
// How they run
//   Through the ordinary run loop: start_hidden_frames returns, period_hook hands
//   out the tick's vector, and the core runs on from there, with host_tick its own
//   until the state is put back. That host_tick does no host work: no keys, no
//   pad, no hand-over, nothing recorded. The core neither sleeps nor waits for the
//   timer (tick_budget_periods 0): each period's end raises the next tick
//   (period_raises_interrupt), so hidden ticks come a whole period apart, as fast
//   as the host runs, two a frame. Sound is muted (sound_muted): the edges are
//   followed, nothing starts or stops. The controls are read as the ports read
//   them, which during the hidden frames (well under a millisecond) is what the
//   player holds at the tick they start from.
//   At the last hidden tick `show` runs with the picture of the frame `frames`
//   ahead, then the state is put back (registers, countdown, RAM, shift register,
//   edge memories, vector toggle; the picture redrawn from RAM, its differences
//   counted as changed), host_tick, the core's settings and the sound are the
//   host's again, and period_hook goes on with the tick the hidden frames started
//   from: the board carries on from that tick exactly as if they had never run.
//
//   Two things end them early, with the state put back and nothing shown:
//   - a look of the pause (a pause begun in them): the host's host_tick then runs
//     for that look, on the board as it was at the tick;
//   - a call of period_hook that the host raised (a tick of its timer, a look),
//     told from a hidden tick by the countdown: hidden ticks come where a period
//     ends. interrupt_pending is raised again for the board put back, which takes
//     it after its next instruction, as a board whose host thread had been held up
//     that long would. One the host raises in the very instruction a hidden period
//     ends in merges with that tick: the host may look for it when `show` runs.
//
// Who calls it, on which thread
//   The host, on the emulation thread: start_hidden_frames from its host_tick at a
//   tick (a call it answers as one; period_hook, where the state is exact), never
//   while paused or while another host_tick is in place of its own;
//   end_hidden_frames after cpu_run has returned, so that whatever reads the board
//   after the run sees its real state.
#pragma once

using show_hidden_frame_fn = void (*)();

bool start_hidden_frames(int frames, show_hidden_frame_fn show);
bool hidden_frames_running();
void end_hidden_frames();
