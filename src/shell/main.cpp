// Vexmoor: runs one of five invader-type arcade ROM sets on an emulated board.
//
//   vexmoor [GAME] [s] [OPTION...]    GAME 0..4 picks the ROM set, s turns sound on;
//                                     vexmoor --help lists the options.
#include <allegro.h>

#include "shell/play/lost_display.h"
#include "shell/play/play_phase.h"
#include "shell/screen/display_loss.h"
#include "shell/startup/signals.h"
#include "shell/startup/start_up.h"

int main(int argc, char* argv[]) {
    take_signals();  // before any other thread starts
    watch_for_display_loss(end_after_losing_display);
    run_start_up(argc, argv);
    run_play_phase();
    end_if_signalled();  // status 128 + N after a stop signal, else 0
    return 0;
}
END_OF_MAIN()
