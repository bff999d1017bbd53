// The board state the shell sets up before the run (declared in board_hooks.h).
#include "board/board_hooks.h"

#include "cpu/cpu.h"

uint8_t* rom_image = nullptr;
uint32_t rom_image_crc = 0;
uint8_t* work_ram = nullptr;
uint8_t game_variant = 0;
uint8_t sound_enabled = 0;
uint8_t dip_switches = 0;
DATAFILE* sample_bank = nullptr;
host_work_fn host_work = tick_requested;
std::atomic<bool> close_requested{false};

bool tick_requested(uint8_t requests) { return (requests & pending_tick) != 0; }
