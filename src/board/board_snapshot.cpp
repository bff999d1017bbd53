// Taking the board's state and putting it back.
#include "board/board_snapshot.h"

#include <cstring>

#include "board/address_space.h"
#include "board/input_ports.h"
#include "board/interrupt_pacing.h"
#include "board/sound_triggers.h"

namespace {

// One field copied between the board and a record; the types must be the same.
template <typename T>
void copy_field(T& to, const T& from) {
    to = from;
}
// The run loop's place in its period: read from the core, put back through it.
struct PeriodPlace {
} period_place;
void copy_field(int32_t& to, PeriodPlace) { to = instr_countdown; }
void copy_field(PeriodPlace, const int32_t& from) { cpu_set_countdown(from); }
// Work RAM is the shell's buffer on the board's side.
void copy_field(WorkRamBytes& to, const uint8_t* from) { std::memcpy(to.data(), from, work_ram_size); }
void copy_field(uint8_t* to, const WorkRamBytes& from) { std::memcpy(to, from.data(), work_ram_size); }

}  // namespace

void take_board_snapshot(BoardSnapshot& out) {
    out.game = game_variant;
    out.rom_crc = rom_image_crc;
#define TAKE_FIELD(type, member, variable) copy_field(out.member, variable);
    BOARD_STATE_FIELDS(TAKE_FIELD)
#undef TAKE_FIELD
}

SnapshotFit snapshot_fit(const BoardSnapshot& snapshot) {
    if (snapshot.game != game_variant) return SnapshotFit::other_game;
    if (snapshot.rom_crc != rom_image_crc) return SnapshotFit::other_rom;
    // At a tick the tail has counted the instruction and reloaded an expired
    // period, so the countdown is within 0..instr_period; anything else would never
    // reach the expiry at -1 where the run loop looks for a stop.
    if (snapshot.instr_countdown < 0 || snapshot.instr_countdown > instr_period) return SnapshotFit::outside_period;
    return SnapshotFit::fits;
}

bool put_board_snapshot(const BoardSnapshot& snapshot) {
    if (snapshot_fit(snapshot) != SnapshotFit::fits) return false;
#define PUT_FIELD(type, member, variable) copy_field(variable, snapshot.member);
    BOARD_STATE_FIELDS(PUT_FIELD)
#undef PUT_FIELD
    // Every byte drawn again, as if the game had just written it: the picture then
    // shows this RAM whatever it showed before, and only what differs counts as
    // changed for the host.
    for (uint32_t a = video_ram_start; a < 0x2000 + work_ram_size; ++a)
        draw_video_byte(static_cast<uint16_t>(a), work_ram[a - 0x2000]);
    return true;
}
