// Recording a replay as the player plays (--record) and playing one back in the
// window (--playback), inside the play phase.
//
// What it offers
//   start_replay_session before the run, once the play phase's host work is in
//                        place: a recording starts its journal from power-on; a
//                        playback plans the journal's ticks (host_work.h), puts the
//                        journal's values on ports 1 and 2 and paces the ticks to the
//                        tick source (Tab: four to one); at the replay's end the
//                        game pauses on its last frame, the player's keys reach it
//                        again, and F2 plays on
//                        Loading a state and rewinding are refused meanwhile
//                        (save_keys.h): "not while recording", "not while a replay
//                        plays"
//   end_replay_session   after the run: a recording's file finished and checked
//                        as --verify checks it, one line saying whether it plays
//                        back; a playback's end
//   replay_exit_status   3 when a playback went another way than its recording
//
// Who calls it, on which thread
//   The play phase and the keys it acts on, on the emulation thread. The files are
//   written on the file writer's thread (replay_files.h).
#pragma once

// What start_replay_session does follows replay_request (replay_request.h): a
// recording (--record) or a playback in the window (--playback without --video).
void start_replay_session();
void end_replay_session();
int replay_exit_status();
