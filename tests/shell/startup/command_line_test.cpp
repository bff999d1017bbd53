/*
 * Runs read_command_line on fixed argument lists and checks the CommandLine it gives back. Rows of
 * a table pair the words after the program name with the fields expected; read() turns such a row
 * into an argv, and shown() puts the words into the failure message. The tables go from plain
 * positional words to options mixed in among them, then to help, version and refused input, where
 * the exact error text counts. The tests share no data, but one of them changes the process's
 * environment and puts it back before it ends.
 */
#include "shell/startup/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
    std::vector<const char*> args;  // after the program name
    // 0 is expected both when no game word is given and when the number's low byte lies outside 1
    // to 4.
    int game;
    int sound;
};

// Lays the words out as main() receives them: program name, arguments, then a null pointer that
// argc does not count. For {"3", "s"} the vector holds four entries and argc is 3. The array is
// gone once this returns, while the string literals it points at live on.
CommandLine read(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"vexmoor"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(nullptr);
    return read_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

// The quotes keep an empty argument, or one with a blank in it, visible: {"", "s"} becomes '' 's'
// with a blank after each word.
std::string shown(const std::vector<const char*>& args) {
    std::string text;
    for (const char* a : args)
        text += std::string("'") + a + "' ";
    return text;
}

TEST(CommandLine, EveryRowOfTheTable) {
    // Only the first two positional words count. The first is a sound switch or a number cut to
    // its low byte, and just 1 to 4 pass as a game: -1 gives 255 and so 0. The twenty nines also
    // end in 0, since their low byte is 255 whether the number is clamped to the largest long or
    // taken exactly. 4294967298 is 2^32 + 2, hence 2.
    const Case cases[] = {
        {{}, 0, 0},
        {{"s"}, 0, 1},
        {{"sound"}, 0, 1},
        {{"3", "s"}, 3, 1},
        {{"s", "3"}, 0, 1},            // the second argument is only a sound switch
        {{"2", "silent"}, 2, 1},
        {{"4"}, 4, 0},
        {{"1", "x"}, 1, 0},            // a second argument that is no switch is ignored
        {{"1", "S"}, 1, 0},
        {{"S"}, 0, 0},                 // upper case is no switch, and atoi gives 0
        {{"7"}, 0, 0},
        {{"5"}, 0, 0},
        {{"-1"}, 0, 0},
        {{"abc"}, 0, 0},
        {{""}, 0, 0},
        {{"260"}, 4, 0},               // low 8 bits: 260 & 0xFF = 4
        {{"257"}, 1, 0},
        {{"256"}, 0, 0},
        {{"-254"}, 2, 0},              // -254 & 0xFF = 2
        {{"  3"}, 3, 0},               // atoi skips leading blanks
        {{"+2"}, 2, 0},
        {{"3xyz"}, 3, 0},              // and stops at the first non-digit
        {{"2", "x", "s"}, 2, 0},       // a third argument is ignored
        {{"2", "s", "7"}, 2, 1},
        {{"99999999999999999999"}, 0, 0},  // far beyond int: no undefined behaviour
        {{"4294967298"}, 2, 0},        // beyond int: low 8 bits of the number
    };
    // The checks are EXPECT_, not ASSERT_, so one wrong row does not hide the rows after it.
    for (const Case& c : cases) {
        const CommandLine got = read(c.args);
        EXPECT_EQ(got.action, CommandAction::run) << shown(c.args);
        EXPECT_EQ(got.game_variant, c.game) << shown(c.args);
        EXPECT_EQ(got.sound_enabled, c.sound) << shown(c.args);
        // No row here has an option, so the switch byte must stay at its default of 0 whatever the
        // positional words are.
        EXPECT_EQ(got.dip_switches, 0) << shown(c.args);
    }
}

struct OptionCase {
    std::vector<const char*> args;
    int game;
    int sound;
    // The expected switch byte: bits 0 and 1 hold ships minus 3, bit 3 is set for a bonus at 1000,
    // bit 7 for coin info off. Six ships, 1000 and off make 0x03 + 0x08 + 0x80 = 0x8B.
    int dips;
};

TEST(CommandLine, OptionsStandAnywhereAndSetTheSwitches) {
    // A named switch replaces its own bits of --dips and leaves the others: 0x8B with --ships 4
    // loses its low two bits (0x88) and gains 0x01, giving 0x89. That holds even when --dips comes
    // later, so the raw byte must not simply overwrite what was set before it.
    const OptionCase cases[] = {
        {{"--ships", "5"}, 0, 0, 0x02},
        {{"--ships=6"}, 0, 0, 0x03},
        {{"--ships", "3"}, 0, 0, 0x00},
        {{"--ships", "4"}, 0, 0, 0x01},
        {{"--bonus", "1000"}, 0, 0, 0x08},
        {{"--bonus=1500"}, 0, 0, 0x00},
        {{"--coin-info", "off"}, 0, 0, 0x80},
        {{"--coin-info=on"}, 0, 0, 0x00},
        {{"--ships", "6", "--bonus", "1000", "--coin-info", "off"}, 0, 0, 0x8B},
        {{"--dips", "0x8B"}, 0, 0, 0x8B},
        {{"--dips=0X8b"}, 0, 0, 0x8B},
        {{"--dips", "0x0"}, 0, 0, 0x00},
        {{"--dips", "0x01"}, 0, 0, 0x01},
        // The named switches set their own bits of the raw byte, in either order.
        {{"--dips", "0x80", "--ships", "4"}, 0, 0, 0x81},
        {{"--ships", "4", "--dips", "0x8B"}, 0, 0, 0x89},
        {{"--ships=3", "--dips", "0x03"}, 0, 0, 0x00},
        {{"--bonus", "1500", "--dips=0x8B", "--coin-info", "on"}, 0, 0, 0x03},
        // The positional rules do not see the options or their values.
        {{"3", "--ships", "5", "s"}, 3, 1, 0x02},
        {{"--ships", "5", "3", "s"}, 3, 1, 0x02},
        {{"3", "s", "--ships", "5"}, 3, 1, 0x02},
        {{"--bonus=1000", "s", "2"}, 0, 1, 0x08},     // s first: the 2 is no game
        {{"4", "--coin-info", "off"}, 4, 0, 0x80},
        {{"1", "x", "--ships", "6", "s"}, 1, 0, 0x03},  // s is the third positional
        {{"--dips", "0x8B", "-1"}, 0, 0, 0x8B},
        {{"260", "--dips", "0x08", "silent"}, 4, 1, 0x08},
        {{"-5", "--ships", "5"}, 0, 0, 0x02},          // one dash: a positional
    };
    for (const OptionCase& c : cases) {
        const CommandLine got = read(c.args);
        // The parser's own error text is added to the message, so a row that is refused by mistake
        // also shows why.
        EXPECT_EQ(got.action, CommandAction::run) << shown(c.args) << got.error;
        EXPECT_EQ(got.game_variant, c.game) << shown(c.args);
        EXPECT_EQ(got.sound_enabled, c.sound) << shown(c.args);
        EXPECT_EQ(got.dip_switches, c.dips) << shown(c.args);
    }
}

TEST(CommandLine, TheHighScoreIsKeptUnlessTurnedOff) {
    // Without the option the score is kept, so only an explicit off gives false.
    const std::pair<std::vector<const char*>, bool> cases[] = {
        {{}, true},
        {{"3", "s"}, true},
        {{"--hiscore", "on"}, true},
        {{"--hiscore=off"}, false},
        {{"2", "--hiscore", "off", "s", "--dips", "0x80"}, false},
    };
    for (const auto& [args, kept] : cases) {
        const CommandLine got = read(args);
        EXPECT_EQ(got.action, CommandAction::run) << shown(args) << got.error;
        EXPECT_EQ(got.keep_high_score, kept) << shown(args);
    }
    // The last row again, now for its other fields. The word off belongs to --hiscore, so s is
    // still the second positional and turns the sound on, and 0x80 must come through with no bit
    // added.
    const CommandLine switches = read({"2", "--hiscore", "off", "s", "--dips", "0x80"});
    EXPECT_EQ(switches.game_variant, 2);
    EXPECT_EQ(switches.sound_enabled, 1);
    EXPECT_EQ(switches.dip_switches, 0x80) << "no switch bit of its own";
}

TEST(CommandLine, RunAheadTakesItsFramesAndLeavesTheRestAlone) {
    const struct {
        std::vector<const char*> args;
        // The rows fill these in this order after the arguments. All four are int, so swapped
        // columns would still compile. In the row with 3, --run-ahead 2 and s, the 2 is the
        // option's value: the game stays 3 and s stays the second positional.
        int frames, game, sound, dips;
    } cases[] = {
        {{}, 0, 0, 0, 0},
        {{"--run-ahead", "0"}, 0, 0, 0, 0},
        {{"--run-ahead", "1"}, 1, 0, 0, 0},
        {{"--run-ahead=2"}, 2, 0, 0, 0},
        {{"3", "--run-ahead", "2", "s", "--ships", "5"}, 2, 3, 1, 0x02},
        {{"--dips", "0x8B", "--run-ahead=1", "4", "--hiscore", "off"}, 1, 4, 0, 0x8B},
    };
    for (const auto& c : cases) {
        const CommandLine got = read(c.args);
        EXPECT_EQ(got.action, CommandAction::run) << shown(c.args) << got.error;
        EXPECT_EQ(got.run_ahead_frames, c.frames) << shown(c.args);
        EXPECT_EQ(got.game_variant, c.game) << shown(c.args);
        EXPECT_EQ(got.sound_enabled, c.sound) << shown(c.args);
        EXPECT_EQ(got.dip_switches, c.dips) << shown(c.args);
    }
}

// Words beginning with one dash are positional (getopt_long would read them as
// short options), as are "-" and ""; whatever POSIXLY_CORRECT says, the options
// after the positional words are read, and argv is left as it was.
TEST(CommandLine, OneDashIsNoOptionAndTheOrderHoldsWithPosixlyCorrect) {
    // A word with one dash takes up a positional place even when it means nothing: in {"-", "s"}
    // the dash is the first word and s the second, so the sound comes on. -h and -s hold no number
    // and are no sound switch, so they leave both fields at 0.
    const OptionCase cases[] = {
        {{"-h"}, 0, 0, 0},
        {{"-s"}, 0, 0, 0},
        {{"-"}, 0, 0, 0},
        {{"-3", "s"}, 0, 1, 0},               // atoi: -3, low byte 253, above 4
        {{"-252", "--ships", "5"}, 4, 0, 2},  // low byte 4
        {{"-", "s", "--bonus", "1000"}, 0, 1, 0x08},
        {{"3", "-x", "s"}, 3, 0, 0},          // -x is the second positional
        {{"", "s"}, 0, 1, 0},
        {{"3", "s", "--ships", "5", "--coin-info=off"}, 3, 1, 0x82},
    };
    const char* const old = std::getenv("POSIXLY_CORRECT");
    // The value is copied because setenv and unsetenv below may change or release the string
    // getenv pointed to. Afterwards old serves only to tell whether the variable was set at all.
    const std::string kept = old ? old : "";
    // A null pointer stands for the variable being unset. The cast is needed because the loop
    // cannot deduce one element type from a bare nullptr and "1".
    for (const char* posix : {static_cast<const char*>(nullptr), "1"}) {
        if (posix)
            setenv("POSIXLY_CORRECT", posix, 1);
        else
            unsetenv("POSIXLY_CORRECT");
        for (const OptionCase& c : cases) {
            // Built here and not through read(), because the array has to be looked at again after
            // the call.
            std::vector<const char*> argv{"vexmoor"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            argv.push_back(nullptr);
            const std::vector<const char*> before = argv;
            const CommandLine got = read_command_line(static_cast<int>(argv.size() - 1), argv.data());
            // Compares the pointers, not the text, so a mere change of order shows up as well.
            // getopt_long may move positional words to the end of the array it is given, so it
            // must not be let loose on the caller's.
            EXPECT_EQ(argv, before) << shown(c.args);
            EXPECT_EQ(got.action, CommandAction::run) << shown(c.args) << got.error;
            EXPECT_EQ(got.game_variant, c.game) << shown(c.args);
            EXPECT_EQ(got.sound_enabled, c.sound) << shown(c.args);
            EXPECT_EQ(got.dip_switches, c.dips) << shown(c.args);
        }
    }
    // Puts the environment back for whatever runs later in this process. A variable that was set
    // but empty is set to empty again, not removed. A failed EXPECT_ does not leave the function,
    // so this is reached after failing rows too.
    if (old)
        setenv("POSIXLY_CORRECT", kept.c_str(), 1);
    else
        unsetenv("POSIXLY_CORRECT");
}

TEST(CommandLine, HelpAndVersionDecideWhereTheyStand) {
    // Arguments are judged from left to right and the first decisive one wins. A bad option or
    // value before --version is still an error, as with --ships 9, while one that follows --help
    // is never looked at.
    const std::pair<std::vector<const char*>, CommandAction> cases[] = {
        {{"--help"}, CommandAction::help},
        {{"3", "s", "--help"}, CommandAction::help},
        {{"--version"}, CommandAction::version},
        {{"--ships", "5", "--version", "2"}, CommandAction::version},
        {{"--help", "--version"}, CommandAction::help},
        {{"--version", "--help"}, CommandAction::version},
        {{"--help", "--no-such-option"}, CommandAction::help},  // nothing after it is read
        {{"--no-such-option", "--help"}, CommandAction::usage_error},
        {{"--ships", "9", "--version"}, CommandAction::usage_error},
    };
    for (const auto& [args, action] : cases)
        EXPECT_EQ(read(args).action, action) << shown(args);
}

TEST(CommandLine, MistakesAreRefusedWithOneLineNamingTheOptionAndWhatIsAllowed) {
    // Expected word for word and in this order after every unknown option, so adding or renaming
    // an option means changing this text too.
    const std::string options =
        "the options are --help, --version, --ships, --bonus, --coin-info, --dips, --hiscore, --run-ahead, "
        "--record, --playback, --verify, --video, --video-scale and --video-lossless";
    const std::string run_ahead = "vexmoor: --run-ahead takes 0, 1 or 2";
    // These opening texts are the whole line when the value is absent. When a value is there but
    // wrong, it follows in quotes, as in: not "7". Values are matched as text, so 05 is refused
    // although it equals 5.
    const std::string ships = "vexmoor: --ships takes 3, 4, 5 or 6";
    // The four permitted bits add up to 0x80 + 0x08 + 0x02 + 0x01 = 0x8B. 0x04 is bit 2 and is
    // refused, and so are decimal 139, a missing 0x and a third digit.
    const std::string dips = "vexmoor: --dips takes a byte 0xNN with only bits 0, 1, 3 and 7 set, such as 0x8B";
    // A name ends at the first equals sign, so --ships==5 has the value "=5". After a blank, a
    // word beginning with two dashes is no value: --ships --5 lacks one, while --ships=--5 has a
    // wrong one. A repeat is reported before its value is examined, even if both values agree,
    // hence "given twice" for a second --dips with nothing after it. Control bytes are printed as
    // \xNN, so they do not reach the terminal raw.
    const std::pair<std::vector<const char*>, std::string> cases[] = {
        {{"--lives", "5"}, "vexmoor: unknown option --lives; " + options},
        {{"3", "--Ships=5"}, "vexmoor: unknown option --Ships; " + options},
        {{"--ship", "5"}, "vexmoor: unknown option --ship; " + options},  // no abbreviations
        {{"--"}, "vexmoor: unknown option --; " + options},
        {{"--\x1b[2J"}, "vexmoor: unknown option --\\x1B[2J; " + options},
        {{"--ships"}, ships},
        {{"--ships", "--bonus", "1000"}, ships},  // the next option is no value
        {{"--ships", "7"}, ships + ", not \"7\""},
        {{"--ships", "2"}, ships + ", not \"2\""},
        {{"--ships="}, ships + ", not \"\""},
        {{"--ships", "05"}, ships + ", not \"05\""},
        {{"--ships", "5\n"}, ships + ", not \"5\\x0A\""},
        {{"--bonus", "2000"}, "vexmoor: --bonus takes 1000 or 1500, not \"2000\""},
        {{"--bonus"}, "vexmoor: --bonus takes 1000 or 1500"},
        {{"--coin-info", "yes"}, "vexmoor: --coin-info takes on or off, not \"yes\""},
        {{"--coin-info=OFF"}, "vexmoor: --coin-info takes on or off, not \"OFF\""},
        {{"--dips", "0x04"}, dips + ", not \"0x04\""},   // tilt's bit
        {{"--dips", "0xFF"}, dips + ", not \"0xFF\""},
        {{"--dips", "0x100"}, dips + ", not \"0x100\""},
        {{"--dips", "0x08B"}, dips + ", not \"0x08B\""},
        {{"--dips", "8B"}, dips + ", not \"8B\""},
        {{"--dips", "139"}, dips + ", not \"139\""},
        {{"--dips", "0x"}, dips + ", not \"0x\""},
        {{"--dips", "0x-1"}, dips + ", not \"0x-1\""},
        {{"--dips", "0x8G"}, dips + ", not \"0x8G\""},
        {{"--dips"}, dips},
        {{"--ships", "5", "--ships", "5"}, "vexmoor: --ships is given twice; each switch option may be given once"},
        {{"--bonus=1000", "--bonus", "1500"}, "vexmoor: --bonus is given twice; each switch option may be given once"},
        {{"--coin-info", "on", "--coin-info=on"},
         "vexmoor: --coin-info is given twice; each switch option may be given once"},
        {{"--dips", "0x80", "1", "--dips", "0x80"}, "vexmoor: --dips is given twice; each switch option may be given once"},
        {{"--hiscore"}, "vexmoor: --hiscore takes on or off"},
        {{"--hiscore", "no"}, "vexmoor: --hiscore takes on or off, not \"no\""},
        {{"--hiscore=Off"}, "vexmoor: --hiscore takes on or off, not \"Off\""},
        {{"--hiscore", "off", "--hiscore=off"}, "vexmoor: --hiscore is given twice; it may be given once"},
        {{"--run-ahead"}, run_ahead},
        {{"--run-ahead", "--ships", "5"}, run_ahead},
        {{"--run-ahead", "3"}, run_ahead + ", not \"3\""},
        {{"--run-ahead=-1"}, run_ahead + ", not \"-1\""},
        {{"--run-ahead", "01"}, run_ahead + ", not \"01\""},
        {{"--run-ahead="}, run_ahead + ", not \"\""},
        {{"--run-ahead", "1", "--run-ahead=1"}, "vexmoor: --run-ahead is given twice; it may be given once"},
        {{"--runahead", "1"}, "vexmoor: unknown option --runahead; " + options},
        {{"--record"}, "vexmoor: --record takes a file's name"},
        {{"--playback="}, "vexmoor: --playback takes a file's name"},
        {{"--verify", "--ships", "5"}, "vexmoor: --verify takes a file's name"},
        {{"--record", "a.vxr", "--playback", "b.vxr"}, "vexmoor: --record, --playback and --verify go one at a time"},
        {{"--verify=a.vxr", "--verify", "a.vxr"}, "vexmoor: --verify is given twice; it may be given once"},
        {{"--video", "a.mp4"}, "vexmoor: --video goes with --playback"},
        {{"--verify", "a.vxr", "--video", "a.mp4"}, "vexmoor: --video goes with --playback"},
        {{"--playback", "a.vxr", "--video-scale", "2"}, "vexmoor: --video-scale goes with --video"},
        {{"--playback", "a.vxr", "--video-lossless"}, "vexmoor: --video-lossless goes with --video"},
        {{"--playback", "a.vxr", "--video", "a.mp4", "--video-scale", "9"},
         "vexmoor: --video-scale takes 1, 2, 3, 4, 5, 6, 7 or 8, not \"9\""},
        {{"--video-lossless=yes"}, "vexmoor: --video-lossless takes no value"},
        {{"--help=yes"}, "vexmoor: --help takes no value"},
        {{"--version="}, "vexmoor: --version takes no value"},
        // Where getopt_long on its own would read these otherwise: a unique
        // abbreviation, an ambiguous one, a name's value after a wrong name, "--"
        // as the end of the options, a value that is the next option.
        {{"--he"}, "vexmoor: unknown option --he; " + options},
        {{"--vers"}, "vexmoor: unknown option --vers; " + options},
        {{"--run", "1"}, "vexmoor: unknown option --run; " + options},
        {{"--hi=off"}, "vexmoor: unknown option --hi; " + options},
        {{"--h"}, "vexmoor: unknown option --h; " + options},
        {{"--hel=yes"}, "vexmoor: unknown option --hel; " + options},
        {{"--", "3"}, "vexmoor: unknown option --; " + options},
        {{"3", "s", "--"}, "vexmoor: unknown option --; " + options},
        {{"--=5"}, "vexmoor: unknown option --; " + options},
        {{"---ships", "5"}, "vexmoor: unknown option ---ships; " + options},
        {{"--ships", "--"}, ships},
        {{"--ships", "--5"}, ships},
        {{"--ships=--5"}, ships + ", not \"--5\""},
        {{"--ships", "-5"}, ships + ", not \"-5\""},
        {{"--ships", ""}, ships + ", not \"\""},
        {{"--ships==5"}, ships + ", not \"=5\""},
        {{"--dips", "0x80", "-1", "--dips"}, "vexmoor: --dips is given twice; each switch option may be given once"},
    };
    for (const auto& [args, line] : cases) {
        const CommandLine got = read(args);
        EXPECT_EQ(got.action, CommandAction::usage_error) << shown(args);
        // The full line is compared, without a newline at its end.
        EXPECT_EQ(got.error, line) << shown(args);
    }
}

// The replay options: which one, its file, the video's file and settings, and
// whether a game and the switches were given, which a replay's own stand for
// unless they were.
TEST(CommandLine, ReplayOptionsTakeTheirFiles) {
    const CommandLine none = read({"0", "s"});
    EXPECT_EQ(none.replay, ReplayRequest::Kind::none);
    // The word 0 selects the same variant as no word at all, so game_given is what tells the two
    // apart. A lone s is a sound switch and does not count as a game.
    EXPECT_TRUE(none.game_given);
    EXPECT_FALSE(none.switches_given);
    EXPECT_FALSE(read({"s"}).game_given);

    const CommandLine record = read({"0", "s", "--record", "run.vxr"});
    EXPECT_EQ(record.action, CommandAction::run);
    EXPECT_EQ(record.replay, ReplayRequest::Kind::record);
    EXPECT_EQ(record.replay_file, "run.vxr");
    EXPECT_EQ(record.sound_enabled, 1);

    // The name is everything after the equals sign, blank included, since it arrives as one
    // argument. --ships 4 marks the switches as given, and no game word leaves game_given false.
    const CommandLine verify = read({"--verify=a b.vxr", "--ships", "4"});
    EXPECT_EQ(verify.replay, ReplayRequest::Kind::verify);
    EXPECT_EQ(verify.replay_file, "a b.vxr");
    EXPECT_FALSE(verify.game_given);
    EXPECT_TRUE(verify.switches_given);

    const CommandLine window = read({"--playback", "run.vxr"});
    // Playback without --video keeps its own kind and an empty video_file.
    EXPECT_EQ(window.replay, ReplayRequest::Kind::playback);
    EXPECT_EQ(window.video_file, "");

    // --playback comes last here on purpose: whether --video and --video-lossless have the partner
    // they need can only be judged once all arguments are read. With a video file the kind becomes
    // video instead of playback, and the replay's name stays in replay_file.
    const CommandLine video = read({"--video-lossless", "--video", "out.mkv", "--playback", "run.vxr"});
    EXPECT_EQ(video.replay, ReplayRequest::Kind::video);
    EXPECT_EQ(video.replay_file, "run.vxr");
    EXPECT_EQ(video.video_file, "out.mkv");
    // 3 is the scale when --video-scale is not given.
    EXPECT_EQ(video.video_scale, 3);
    EXPECT_TRUE(video.video_lossless);
    // 1 and 8 are the two ends of the accepted scales; the table of mistakes above has 9 refused.
    EXPECT_EQ(read({"--playback", "r", "--video=o.mp4", "--video-scale=1"}).video_scale, 1);
    EXPECT_EQ(read({"--playback", "r", "--video=o.mp4", "--video-scale", "8"}).video_scale, 8);
}

}  // namespace
