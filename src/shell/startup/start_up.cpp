#include "shell/startup/start_up.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "shell/replay/replay_request.h"
#include "shell/samples/sample_sources.h"
#include "shell/startup/command_line.h"
#include "shell/startup/console.h"
#include "shell/startup/console_streams.h"
#include "shell/startup/fatal.h"
#include "shell/startup/library_setup.h"
#include "shell/startup/rom_loading.h"
#include "shell/startup/rom_sets.h"
#include "shell/startup/signals.h"
#include "shell/startup/usage.h"

bool keep_high_scores = true;
int run_ahead_frames = 0;

namespace {

// Whether the program was started with standard input closed: the key wait then
// has no key to wait for.
bool started_without_input = false;

// A step's text goes out before the step runs, so a crash or hang shows where.
// A stop signal that came during the step before ends the program first.
// A check of a replay and its video have no console dialogue: their steps go
// unsaid, and only a failure is printed.
void announce(const char* text) {
    end_if_stopped();
    if (replay_runs_without_window()) return;
    write_console(ConsoleStream::output, text);
}

// --help, --version and a mistake on the command line end the program here,
// before the banner.
void act_on_request(const CommandLine& command_line) {
    switch (command_line.action) {
        case CommandAction::run: return;
        case CommandAction::help: print_usage(); break;
        case CommandAction::version: print_version(); break;
        case CommandAction::usage_error:
            std::fprintf(stderr, "%s\n", command_line.error.c_str());
            std::exit(2);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("vexmoor: writing to standard output failed\n", stderr);
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace

void open_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lower ones are open, so this is the lowest free descriptor.
        const int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
        if (fd == STDIN_FILENO) started_without_input = true;
    }
}

void run_start_up(int argc, const char* const argv[]) {
    const CommandLine command_line = read_command_line(argc, argv);
    act_on_request(command_line);
    game_variant = command_line.game_variant;
    sound_enabled = command_line.sound_enabled;
    dip_switches = command_line.dip_switches;
    keep_high_scores = command_line.keep_high_score;
    run_ahead_frames = command_line.run_ahead_frames;

    replay_request.kind = command_line.replay;
    replay_request.file = command_line.replay_file;
    replay_request.video_file = command_line.video_file;
    replay_request.video_scale = command_line.video_scale;
    replay_request.video_lossless = command_line.video_lossless;
    if (command_line.game_given) replay_request.game_given = game_variant;
    if (command_line.switches_given) replay_request.dip_switches_given = dip_switches;
    // A replay to play back, check or render sets up the machine as it was made,
    // and is refused before anything runs.
    const std::string unreadable = read_requested_replay();
    if (!unreadable.empty()) {
        write_console(ConsoleStream::errors, unreadable + "\n");
        std::exit(1);
    }
    const bool windowless = replay_runs_without_window();
    if (replay_request.kind != ReplayRequest::Kind::none && replay_request.kind != ReplayRequest::Kind::record)
        keep_high_scores = false;  // the replay's own kept score goes into RAM, and none is kept

    if (windowless) {
        start_library_core();
    } else {
        clear_text_screen();
        print_banner();
        if (!started_without_input) wait_for_key();
        end_if_stopped();
        start_library(sound_enabled != 0);
    }

    announce("Allocating memory...");
    // Cleared, so the picture starts black and matches what the game sees.
    work_ram = static_cast<uint8_t*>(std::calloc(work_ram_size, 1));
    if (work_ram == nullptr)
        fatal("memory allocation failed");
    announce("OK");

    announce("\n Loading game Roms...");
    const RomSetLoad roms = load_rom_set(game_variant);
    if (!roms.loaded)
        fatal_with_detail("loading ROM failed", roms.failure);
    announce("OK");
    print_step_notes(roms.warnings);  // a file of the wrong size loads, with a word
    const std::string misfit = fit_requested_replay();
    if (!misfit.empty()) {
        if (windowless) write_console(ConsoleStream::errors, misfit + "\n");
        else print_step_notes({misfit});
        std::exit(1);
    }

    // A check is silent; a video mixes the samples itself.
    if (sound_enabled && replay_request.kind != ReplayRequest::Kind::verify) {
        announce("\n Loading Audio Data...");
        const auto samples = load_game_samples(rom_sets[game_variant].name);
        if (!samples)
            fatal_with_detail("loading audio file failed", samples.why);
        sample_bank = *samples;
        announce("OK");
        print_step_notes(library_notes());  // no sound device: one line says why
    }
    end_if_stopped();
}
