// Vexmoor: runs one of five invader-type arcade ROM sets on an emulated board.
//
//   vexmoor [GAME] [s] [OPTION...]    GAME 0..4 picks the ROM set, s turns sound on;
//                                     vexmoor --help lists the options.
//   vexmoor --verify FILE             a replay checked without a window
//   vexmoor --playback FILE --video OUT   a replay rendered to a video
#include <allegro.h>

#include "shell/play/lost_display.h"
#include "shell/play/play_phase.h"
#include "shell/play/replay_session.h"
#include "shell/replay/replay_request.h"
#include "shell/replay/replay_run.h"
#include "shell/screen/display_loss.h"
#include "shell/startup/signals.h"
#include "shell/startup/start_up.h"
#include "shell/video/replay_video.h"

int main(int argc, char* argv[]) {
    take_signals();  // before any other thread starts
    watch_for_display_loss(end_after_losing_display);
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
    end_if_signalled();  // status 128 + N after a stop signal
    return status;
}
END_OF_MAIN()
