#include "shell/play/lost_display.h"

#include <chrono>

#include "board/board_hooks.h"
#include "shell/saves/file_writer.h"
#include "shell/startup/fatal.h"
#include "shell/startup/signals.h"

namespace {

// A save takes some milliseconds; one that is not done by then waits on a disk
// that may never answer, and is left as it is (its temporary file beside the slot,
// the slot's old file whole).
constexpr std::chrono::milliseconds saves_grace{5000};

}  // namespace

void end_after_losing_display() {
    request_stop();  // the game asks for nothing more to be written
    (void)finish_writes_within(saves_grace);
    if (const int n = take_stop_signal()) end_at_once_for_signal(n);
    fatal_at_once("lost the display");
}
