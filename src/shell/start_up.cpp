#include "shell/start_up.h"

#include <cstdio>
#include <cstdlib>

#include "board/board_hooks.h"
#include "shell/command_line.h"
#include "shell/console.h"
#include "shell/fatal.h"
#include "shell/library_setup.h"
#include "shell/rom_loading.h"
#include "shell/rom_sets.h"
#include "shell/samples/sample_sources.h"

namespace {

// A step's text goes out before the step runs, so a crash or hang shows where.
void announce(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

void run_start_up(int argc, const char* const argv[]) {
    clear_text_screen();
    print_banner();
    wait_for_key();

    const CommandLine command_line = read_command_line(argc, argv);
    game_variant = command_line.game_variant;
    sound_enabled = command_line.sound_enabled;

    start_library(sound_enabled != 0);

    announce("Allocating memory...");
    // Cleared, so the picture starts black and matches what the game sees.
    work_ram = static_cast<uint8_t*>(std::calloc(work_ram_size, 1));
    if (work_ram == nullptr)
        fatal("memory allocation failed");
    announce("OK");

    announce("\n Loading game Roms...");
    if (!load_rom_set(game_variant))
        fatal("loading ROM failed");
    announce("OK");

    if (sound_enabled) {
        announce("\n Loading Audio Data...");
        sample_bank = load_game_samples(rom_sets[game_variant].name);
        if (sample_bank == nullptr)
            fatal("loading audio file failed");
        announce("OK");
    }
}
