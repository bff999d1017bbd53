// The window tests' shared pieces: the title of the test program's window and a
// fresh board around it.
#pragma once

#include <string>

#include "board_fixture.h"

extern std::string window_title;

// The standard VGA palette's colours that the board draws in, as the window shows them.
constexpr uint32_t window_rgb(int colour) {
    switch (colour) {
        case 0: return 0x000000;
        case 2: return 0x00AA00;
        case 4: return 0xAA0000;
        case 15: return 0xFFFFFF;
        default: return 0xFFFFFFFF;
    }
}
