#include "shell/play/play_phase.h"

#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "board/picture.h"
#include "cpu/cpu.h"
#include "shell/input/x_key_events.h"
#include "shell/play/high_score_keeping.h"
#include "shell/play/host_work.h"
#include "shell/play/run_ahead.h"
#include "shell/play/tick_source.h"
#include "shell/play/replay_session.h"
#include "shell/saves/file_writer.h"
#include "shell/screen/display.h"
#include "shell/screen/lost_display.h"
#include "shell/screen/presenter.h"
#include "shell/screen/x_window.h"
#include "shell/startup/console_streams.h"
#include "shell/startup/fatal.h"
#include "shell/startup/library_setup.h"
#include "shell/startup/start_up.h"

namespace {

// How many instruction periods a game that waits by polling memory may run after
// a request before the host sleeps until the next one (tick_budget_periods): 2,
// which leaves a game at least 10,001 instructions with interrupts enabled each
// time. The real 2 MHz board runs about 2,200 instructions in a tick, all work
// included; work done with interrupts disabled (the demo's interrupt handlers) is
// never cut. docs/design-notes.md has what more periods cost.
constexpr int32_t play_tick_budget_periods = 2;

}  // namespace

void run_play_phase() {
    start_keeping_high_score(keep_high_scores);
    set_run_ahead(run_ahead_frames);
    (void)start_x_key_events();  // before the window shows: without it, the library's keyboard callback stays
    if (!have_system_driver() || !open_display(picture)) {
        write_console(ConsoleStream::output, "\n");  // after the last step's "OK"
        fatal_with_detail(screen_failure_reason, window_failure_detail());
    }
    start_presenter();
    start_file_writer();

    cpu_idle_after(play_tick_budget_periods);
    start_host_work();
    start_tick_source();
    CpuRegisters start_regs;
    cpu_reset(start_regs);
    note_run_started();
    cpu_start(start_regs);
    start_replay_session();  // a recording's journal from power-on, a playback's ticks planned
    (void)cpu_run_on();      // returns once the board has stopped the run
    finish_run_ahead();  // whatever reads the board from here sees its real state
    stop_tick_source();
    end_host_work();
    keep_high_score_at_end();
    end_replay_session();  // a recording finished and checked: one line on the console
    stop_file_writer();  // a save under way is finished, and says so
    note_run_written();
    stop_here_if_display_lost();
    stop_presenter();
    stop_here_if_display_lost();
    stop_x_key_events();
    close_display();

    std::free(work_ram);
    work_ram = nullptr;
    std::free(rom_image);
    rom_image = nullptr;

    write_console(ConsoleStream::output, "\nThank you for Playing this game with my emulator! :-)");
}
