// Vexmoor: runs one of five invader-type arcade ROM sets on an emulated board.
//
//   vexmoor [GAME] [s] [OPTION...]    GAME 0..4 picks the ROM set, s turns sound on;
//                                     vexmoor --help lists the options.
//   vexmoor --verify FILE             a replay checked without a window
//   vexmoor --playback FILE --video OUT   a replay rendered to a video
#include <allegro.h>

#include "shell/events/host_events.h"
#include "shell/play/play_phase.h"
#include "shell/play/replay_session.h"
#include "shell/replay/replay_request.h"
#include "shell/replay/replay_report.h"
#include "shell/screen/lost_display.h"
#include "shell/startup/console_streams.h"
#include "shell/startup/signals.h"
#include "shell/startup/start_up.h"
#include "shell/video/replay_video.h"

int main(int argc, char* argv[]) {
    open_standard_descriptors();  // before anything opens a file
    keep_console_streams();       // before anything points 1 and 2 elsewhere
    take_signals();               // blocked in every thread from here on
    start_host_events();
    watch_for_lost_display();
    run_start_up(argc, argv);
    int status = 0;
    if (replay_request.kind == ReplayRequest::Kind::verify) {
        status = verify_requested_replay();
    } else if (replay_request.kind == ReplayRequest::Kind::video) {
        status = render_requested_video();
    } else {
        run_play_phase();
        status = replay_exit_status();  // 3 after a playback that went another way
    }
    end_if_stopped();  // status 128 + N after a stop signal, 1 if the host's events failed
    return status;
}
END_OF_MAIN()
