#include "shell/command_line.h"

#include <cstdlib>

namespace {

bool is_sound_switch(const char* arg) { return arg[0] == 's'; }

// atoi's reading of a number (leading blanks, sign, digits; anything else is 0),
// without its undefined behaviour on overflow: strtoll saturates instead. Only the
// low 8 bits are used, and those agree with atoi wherever atoi is defined.
uint8_t low_byte_of_number(const char* arg) {
    const long long value = std::strtoll(arg, nullptr, 10);
    return static_cast<uint8_t>(static_cast<unsigned long long>(value));
}

}  // namespace

CommandLine read_command_line(int argc, const char* const argv[]) {
    CommandLine result;
    if (argc > 1 && argv[1] != nullptr) {
        if (is_sound_switch(argv[1]))
            result.sound_enabled = 1;
        else
            result.game_variant = low_byte_of_number(argv[1]);
        if (argc > 2 && argv[2] != nullptr && is_sound_switch(argv[2]))
            result.sound_enabled = 1;
    }
    if (result.game_variant > 4)
        result.game_variant = 0;
    return result;
}
