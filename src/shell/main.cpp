// Vexmoor: runs one of five invader-type arcade ROM sets on an emulated board.
//
//   vexmoor [GAME] [s] [OPTION...]    GAME 0..4 picks the ROM set, s turns sound on;
//                                     vexmoor --help lists the options.
#include <allegro.h>

#include "shell/play/play_phase.h"
#include "shell/startup/start_up.h"

int main(int argc, char* argv[]) {
    run_start_up(argc, argv);
    run_play_phase();
    return 0;
}
END_OF_MAIN()
