// The whole board between two instructions, as a plain record: what a saved
// state, a rewind and a run ahead are made of. It holds the CPU's registers, the
// period's countdown, all of work RAM (video RAM included), the shift register,
// the sound ports' edge memories and the vector toggle; the rest is fixed for the
// run (the ROM, named by game and CRC-32; the host settings) or follows from these
// (the picture from video RAM, the controls read afresh at each port read).
// The host takes and puts records on the emulation thread, from its work at a tick
// (host_work), before period_hook hands out the tick's vector: a record put back
// there goes on exactly as the board it was taken from. Sound is left alone
// (sound_triggers.h says what a load does to it).
#pragma once

#include <array>
#include <cstdint>

#include "board/board_hooks.h"
#include "cpu/cpu.h"

using WorkRamBytes = std::array<uint8_t, work_ram_size>;

// The board's state, the one list of it: X(type, member of BoardSnapshot, the
// board's variable that a take copies from and a put copies back into; the
// period's place goes through the core, which alone writes it), in the order of
// the saved payload (snapshot_format.h). The record's members, taking,
// putting back, writing and reading all expand it, and the payload's size is
// summed from it; the variables are declared by the headers board_snapshot.cpp
// includes.
#define BOARD_STATE_FIELDS(X)                    \
    X(CpuRegisters, regs, live_regs)             \
    X(int32_t, instr_countdown, period_place)    \
    X(uint8_t, shift_amount, shift_amount)       \
    X(uint8_t, shift_hi, shift_hi)               \
    X(uint8_t, shift_lo, shift_lo)               \
    X(uint8_t, last_port3, last_port3)           \
    X(uint8_t, last_port5, last_port5)           \
    X(uint8_t, vector_toggle, vector_toggle)     \
    X(WorkRamBytes, work_ram, work_ram)

struct BoardSnapshot {
    // Whose state it is: game_variant and rom_image_crc when it was taken.
    uint16_t game = 0;
    uint32_t rom_crc = 0;

#define BOARD_STATE_MEMBER(type, member, variable) type member{};
    BOARD_STATE_FIELDS(BOARD_STATE_MEMBER)
#undef BOARD_STATE_MEMBER

    friend bool operator==(const BoardSnapshot&, const BoardSnapshot&) = default;
};

// The running board into a record.
void take_board_snapshot(BoardSnapshot& out);

enum class SnapshotFit {
    fits,
    other_game,      // taken with another ROM set
    other_rom,       // the same set, another image of it
    outside_period,  // a countdown the run loop can never have at a tick
};
SnapshotFit snapshot_fit(const BoardSnapshot& snapshot);

// A record back into the board, its picture redrawn from its video RAM; false,
// and nothing changed, when the record does not fit the running board.
bool put_board_snapshot(const BoardSnapshot& snapshot);
