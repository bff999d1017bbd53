// The command line: which ROM set to run, whether to play sound, the DIP switches,
// the high score's keeping, how far ahead the picture runs, a replay to record, play
// back, check or render, and the two requests that end the program at once (--help,
// --version).
//
//   vexmoor [GAME] [s...] [OPTION...]     GAME 0..4 (default 0); a word starting
//   vexmoor s... [OPTION...]              with a lower-case s turns sound on.
//
// Options begin with "--" and may come before, between or after the positional
// arguments; each takes its value as "--name value" or "--name=value":
//   --help, --version
//   --ships 3|4|5|6, --bonus 1000|1500, --coin-info on|off   game 0's switches
//   --dips 0xNN                                              the raw switch byte
//   --hiscore on|off                                         keep the high score
//   --run-ahead 0|1|2                     frames the picture is shown ahead
//   --record F, --playback F, --verify F  a replay, one of the three
//   --video OUT [--video-scale 1-8] [--video-lossless]   with --playback
// --dips sets the whole byte; the named switches then set their own bits of it,
// wherever they stand. Each option may be given once.
#pragma once

#include <cstdint>
#include <string>

#include "shell/replay/replay_request.h"

enum class CommandAction {
    run,          // start the game
    help,         // print the usage and exit 0
    version,      // print the version and exit 0
    usage_error,  // print `error` on standard error and exit 2
};

struct CommandLine {
    CommandAction action = CommandAction::run;
    uint8_t game_variant = 0;   // 0..4 once read
    uint8_t sound_enabled = 0;  // 1: sound on
    uint8_t dip_switches = 0;   // only the bits of dip_switch_bits
    bool keep_high_score = true;  // --hiscore on (the default) or off
    uint8_t run_ahead_frames = 0;  // --run-ahead: 0..2
    // Replays (replay_request.h): the one of --record, --playback and --verify
    // given, its file, and --video's file and settings.
    ReplayRequest::Kind replay = ReplayRequest::Kind::none;
    std::string replay_file;
    std::string video_file;
    uint8_t video_scale = 3;      // --video-scale: 1..8
    bool video_lossless = false;  // --video-lossless
    // Whether a game number and any DIP switch option were given at all: a replay's
    // own stand unless they were.
    bool game_given = false;
    bool switches_given = false;
    std::string error;          // usage_error: one line, without its newline
};

// Reads argv[1] to argv[argc - 1]. Arguments that do not begin with "--" are the
// positional ones, and of those only the first two count: the first is either a
// sound switch or the game number, taken as atoi reads it and cut to its low 8
// bits; the second counts only as a sound switch. A game above 4 becomes 0.
// Options are read in order with getopt_long: the first --help, --version or
// mistake decides, and nothing after it is looked at. Only whole names count (no
// abbreviations), "--" alone is an unknown option, and a word beginning with one
// dash is a positional one. Main thread only: getopt's state is global.
CommandLine read_command_line(int argc, const char* const argv[]);
