#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A row with positional arguments only. It has no field for the switches because the loop expects
// them to be 0 in each row.
struct Case {
    std::vector<const char*> args;  // after the program name
    int game;
    int sound;
};

// Calls the parser as main would: program name first, then the arguments, then a null pointer. The
// array is gone when this returns, so a result must not point into it.
CommandLine read(const std::vector<const char*>& args) {
    std::vector<const char*> argv{"vexmoor"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The closing null is not counted in argc, hence the size minus one below: {"3", "s"} makes
    // four entries and an argc of 3.
    argv.push_back(nullptr);
    return read_command_line(static_cast<int>(argv.size() - 1), argv.data());
}

TEST(CommandLine, EveryRowOfTheTable) {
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
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args)
            shown += std::string("'") + a + "' ";
        const CommandLine got = read(c.args);
        EXPECT_EQ(got.game_variant, c.game) << shown;
        EXPECT_EQ(got.sound_enabled, c.sound) << shown;
    }
}

}  // namespace
