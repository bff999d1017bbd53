#include "shell/play/lost_display.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "board/board_hooks.h"
#include "shell/saves/file_writer.h"
#include "shell/startup/fatal.h"
#include "shell/startup/signals.h"

namespace {

// The run's end and a save take some milliseconds; one that is not done by then
// waits on a disk that may never answer, and is left as it is: the file it was to
// replace stays whole, and its temporary file goes at the next sweep of the
// directory (temp_files.h).
constexpr std::chrono::milliseconds writes_grace{5000};

std::mutex run_lock;
std::condition_variable run_written;
bool run_started = false;  // guarded by run_lock, like the one below
bool run_done = false;

}  // namespace

void note_run_started() {
    const std::lock_guard hold(run_lock);
    run_started = true;
}

void note_run_written() {
    {
        const std::lock_guard hold(run_lock);
        run_done = true;
    }
    run_written.notify_all();
}

void end_after_losing_display() {
    request_stop();
    {
        std::unique_lock lock(run_lock);
        if (run_started) (void)run_written.wait_for(lock, writes_grace, [] { return run_done; });
    }
    (void)finish_writes_within(writes_grace);  // those of a run that did not get to its end
    if (const int n = take_stop_signal()) end_at_once_for_signal(n);
    fatal_at_once("lost the display");
}
