// The thread that writes the player's files (saved states, screenshots, the kept
// high scores), so that a slow disk never holds the game: making a save lasting
// (fsync) can take tens of milliseconds, several ticks.
//
// Who calls it, on which thread
//   The play phase starts and stops it and queues jobs, on the emulation thread;
//   finish_writes_within may be called from any other thread, started or not. A
//   job runs on the writer's thread: it works on copies of its own and says how it
//   went on screen (show_message), never on the console.
#pragma once

#include <chrono>
#include <functional>

void start_file_writer();
// Queues a job; the jobs run one at a time, in the order given.
void write_later(std::function<void()> job);
// Waits until every job queued so far has run (what they wrote can then be read).
void finish_writes();
// The same for at most `limit`; false when jobs were still left then.
bool finish_writes_within(std::chrono::milliseconds limit);
// Runs what is still queued, then ends the thread.
void stop_file_writer();
