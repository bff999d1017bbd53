/*
 * Prints the help and the version on standard output through stdio. The help is one long text put
 * together from fixed pieces, with the lines for the ROM sets generated from the rom_sets table
 * between them. The pieces fit only in the order print_usage gives them, since one ends on a
 * heading that the next fills. Nothing here exits or checks for a failed write; that is left to
 * the caller.
 */
#include "shell/startup/usage.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "shell/samples/sample_sources.h"
#include "shell/startup/rom_sets.h"

namespace {

// Goes out through fputs, so a percent sign in it would print as it stands. The ranges, the
// defaults and the count of ROM sets are typed in by hand, and nothing ties them to the code that
// applies them: a change there needs the same change here. The last line is a heading without
// entries, which print_rom_set's lines supply, so new text that is not about looked-up files
// belongs above it.
constexpr const char* usage_text =
    "Usage: vexmoor [GAME] [s] [OPTION]...\n"
    "Runs one of five invader-type arcade ROM sets on an emulated late-1970s board.\n"
    "\n"
    "  GAME                the ROM set to run, 0 to 4 (see below); no number, or\n"
    "                      one above 4, means 0\n"
    "  s                   any word that begins with a lower-case s, alone or after\n"
    "                      GAME, turns sound on\n"
    "\n"
    "Options go before or after GAME and s, as --option VALUE or --option=VALUE:\n"
    "  --ships N           ships per game, 3 to 6 (default 3)\n"
    "  --bonus SCORE       the bonus ship at 1000 or 1500 points (default 1500)\n"
    "  --coin-info on|off  the coin information on the attract screen (default on)\n"
    "  --dips 0xNN         the DIP switch byte itself, for any game (default 0x00):\n"
    "                      only bits 0, 1, 3 and 7 may be set; --ships, --bonus and\n"
    "                      --coin-info then set their own bits of it\n"
    "  --hiscore on|off    keep the high score between runs (default on); off\n"
    "                      neither reads nor writes its file (see below)\n"
    "  --run-ahead N       show the game N frames ahead, 0 to 2 (default 0)\n"
    "  --record FILE       record a replay of the run into FILE\n"
    "  --playback FILE     play the replay in FILE back in the window\n"
    "  --verify FILE       check the replay in FILE without a window: its frames,\n"
    "                      its checkpoints and, for game 0 and the demo, its scores\n"
    "  --video OUT         with --playback: render the replay into the video OUT\n"
    "                      (H.264 and AAC, 60 frames a second; .mp4, .mkv, ...)\n"
    "  --video-scale N     the video's picture at scale N, 1 to 8 (default 3)\n"
    "  --video-lossless    the video's picture lossless (H.264's RGB form)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "--ships, --bonus and --coin-info are game 0's switches; the other games read\n"
    "the same bits of input port 2 with meanings of their own. Each option may be\n"
    "given once.\n"
    "--run-ahead N hides N frames of delay between a key and the picture: at\n"
    "each frame's end the board runs N frames on with the keys held then, unseen\n"
    "and unheard, that picture is shown and the board goes back. 1 hides the\n"
    "frame these games take to show what they read at an interrupt; 2 a second.\n"
    "Leave it at 0 where every frame must be one the board really showed (a key\n"
    "that changes in the frames run ahead can make the picture jump back), and\n"
    "for a game that shows a key at once, which without it appears within the\n"
    "frame. It takes up to N + 1 times the emulation's CPU. Paused, rewinding or\n"
    "fast-forwarding, and in saves and screenshots, the picture is the board's.\n"
    "A replay keeps the ticks and what the game read of its controls from power-on,\n"
    "with checkpoints of the board's state: while recording, F7 and Backspace say\n"
    "\"not while recording\", and at the end the file is checked at once. A playback\n"
    "takes the game, the switches and the sound from the file (a game or switch\n"
    "given beside it must agree); Tab, F1, F12 and Esc work, the game's keys do\n"
    "not, and at its end it pauses on the last frame: F2 plays on. A replay made\n"
    "with other ROM files or switches, or damaged, is refused (status 1); one that\n"
    "goes another way says \"replay diverges at frame N\" and ends with status 3.\n"
    "\n"
    "Keys:\n"
    "  3                   insert a coin\n"
    "  1, 2                start a one- or two-player game\n"
    "  Left, Right         move\n"
    "  Ctrl                fire\n"
    "  T                   tilt\n"
    "  F1, F2              pause, resume\n"
    "  Alt+Enter, F11      fullscreen and back\n"
    "  F5, F7              save the game into the current slot, load it from there\n"
    "  F6                  the next slot: 0 (the first) to 9, then 0 again\n"
    "  F12                 save a screenshot\n"
    "  Backspace           hold to rewind, as far as the last minute\n"
    "  Tab                 hold to fast-forward at four times the pace\n"
    "  Esc                 quit (so does the window's close button)\n"
    "F5, F6, F7 and F12 work while paused too. Each says how it went below the\n"
    "score header for 2 s; while paused, \"paused\" stays there until F2.\n"
    "\n"
    "Gamepads (any pad SDL knows; several at once, plugged in or out at any time;\n"
    "mappings of one's own in SDL_GAMECONTROLLERCONFIG or the gamecontrollerdb.txt\n"
    "file SDL_GAMECONTROLLERCONFIG_FILE names):\n"
    "  d-pad, left stick                  move\n"
    "  south, east, west, north buttons   fire\n"
    "  back (select, share, minus)        insert a coin\n"
    "  start (options, plus)              one-player start; on the second pad\n"
    "                                     connected, two-player start\n"
    "  left shoulder + start              two-player start, on any pad\n"
    "  guide, or back + start held 1 s    quit, as Esc\n"
    "  left / right trigger held          rewind / fast-forward, as Backspace / Tab\n"
    "  right shoulder + east / + west     save / load, as F5 / F7\n"
    "  right stick click                  pause, and resume, as F1 / F2\n"
    "A pad SDL cannot map plays as a joystick: its stick or hat moves, any button\n"
    "fires.\n"
    "\n"
    "Files, looked up in the directory vexmoor is started in:\n";

// The leading newline sets this block apart from the sample list printed before it. The $XDG names
// are shown literally, not expanded for the player's environment.
constexpr const char* written_files_text =
    "\n"
    "Files written:\n"
    "  $XDG_STATE_HOME/vexmoor/SET-N.state   saved states, slot N of the set SET;\n"
    "                      $XDG_STATE_HOME is ~/.local/state when unset\n"
    "  PICTURES/Vexmoor/SET-DATE-TIME.png    screenshots; PICTURES is the directory\n"
    "                      `xdg-user-dir PICTURES` names, ~/Pictures by default\n"
    "  $XDG_DATA_HOME/vexmoor/GAME.hi        the high score, kept for the games\n"
    "                      whose high score is known: game 0's own ROM set\n"
    "                      (invaders.hi) and the demo, Boglight (boglight.hi);\n"
    "                      $XDG_DATA_HOME is ~/.local/share when unset\n";

// These numbers have to agree with the exits in the code: 1 from the fatal functions, 2 from a
// usage error in act_on_request, and 128 + N from the signal code, so Ctrl-C, which is signal 2,
// gives 130.
constexpr const char* exit_status_text =
    "\n"
    "Exit status: 0 when the game was ended with Esc or the close button, 1 when\n"
    "start-up failed or the display was lost (a \"Failure:\" line says why, and for\n"
    "a ROM file a line on standard error names it and the reason), 2 for a mistake\n"
    "on the command line, 3 when a replay played back or checked went another way\n"
    "than its recording, 128+N when signal N (Ctrl-C, SIGTERM, SIGHUP or SIGQUIT)\n"
    "stopped the game as Esc would. A ROM file of the wrong size still loads, with a\n"
    "line on standard error; a replay that cannot be played is refused with status\n"
    "1 and one line naming it and the reason.\n";

// A ROM set's files as "invaders/invaders.h .g .f .e": the first in full, the
// others by their suffixes.
void print_rom_set(size_t game, const RomSet& set) {
    // The label takes 22 columns: 7 for the indented word, 14 for the padded number and 1 for the
    // space. The file names then start in the same column as the descriptions in the rest of the
    // help.
    std::printf("  game %-14zu ", game);
    for (size_t k = 0; k < set.files.size(); ++k) {
        // A view, so the trimming below moves only its start and leaves the table's string alone.
        std::string_view path = set.files[k].path;
        // Drops the same prefix as shown_rom_path, so the help names a file just as a failure line
        // does.
        if (path.starts_with("./"))
            path.remove_prefix(2);
        // Keeps the last dot and what follows, so "cosmicmo/cosmicmo.2" becomes ".2". This reads
        // correctly only while a set's files share one directory and stem, as the table's do. Each
        // path after the first also needs a dot: without one, rfind returns npos and substr throws
        // std::out_of_range.
        if (k > 0)
            path = path.substr(path.rfind('.'));
        // The precision argument of %.*s must be an int, hence the cast. The space goes before
        // each name but the first, so the line has no trailing blank: game 4 gives
        // "cosmicmo/cosmicmo.1 .2 .3 .4 .5 .6 .7".
        std::printf("%s%.*s", k > 0 ? " " : "", static_cast<int>(path.size()), path.data());
    }
    std::printf("\n");
}

}  // namespace

// The results of the stdio calls are not looked at here. For --help, act_on_request flushes
// standard output afterwards and tests its error flag, so a full disk or a closed pipe still ends
// in status 1 rather than 0.
void print_usage() {
    std::fputs(usage_text, stdout);
    // The index printed is the one load_rom_set uses to pick a set, so the order of the table is
    // also the numbering the player types. A set added to the table is listed here by itself, but
    // the "five" and "0 to 4" in usage_text are not updated.
    for (size_t game = 0; game < std::size(rom_sets); ++game)
        print_rom_set(game, rom_sets[game]);
    // The one block of prose that is a printf format, because the sample bank's name is filled in
    // from sample_bank_file; a literal percent sign added here has to be doubled. The name is
    // padded to 19 columns to line up with the rows below, and a longer one would push its
    // description to the right. SET stays a placeholder for the directory names listed just above.
    std::printf("\nWith sound on, the nine samples come from the first of these that is there\n"
                "(a damaged one ends start-up; nothing is looked for after it):\n"
                "  %-19s a sample bank\n"
                "  samples/SET/        0.wav to 8.wav, SET the game's directory above\n"
                "  samples/SET.zip     the same nine files in a zip archive\n"
                "  samples/invaders/   then samples/invaders.zip: one set for every game\n"
                "  (none of these)     Vexmoor's own nine effects, built in\n"
                "WAV files only: PCM, float, A-law or u-law; 16 MiB a sample decoded, 64 MiB\n"
                "the nine; an archive of 4096 members at most. A refused file is named on\n"
                "standard error.\n",
                sample_bank_file);
    std::fputs(written_files_text, stdout);
    std::fputs(exit_status_text, stdout);
}

// VEXMOOR_VERSION is passed to %s, so it has to be a C string, not a bare number.
void print_version() { std::printf("vexmoor %s\n", VEXMOOR_VERSION); }
