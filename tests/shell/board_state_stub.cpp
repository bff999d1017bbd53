// The board state that the shell fills, for tests that link the shell without the
// board library (the program gets these from the board).
#include <atomic>
#include <cstdint>

#include "board/board_hooks.h"

uint8_t* rom_image = nullptr;
uint8_t* work_ram = nullptr;
uint8_t game_variant = 0;
uint8_t sound_enabled = 0;
DATAFILE* sample_bank = nullptr;
std::atomic<bool> close_requested{false};
