// Taking the board's state and putting it back.
#include "board/board_snapshot.h"

#include <cstring>

#include "board/address_space.h"
#include "board/input_ports.h"
#include "board/interrupt_pacing.h"
#include "board/sound_triggers.h"

void take_board_snapshot(BoardSnapshot& out) {
    out.game = game_variant;
    out.rom_crc = rom_image_crc;
    out.regs = live_regs;
    out.instr_countdown = instr_countdown;
    std::memcpy(out.work_ram.data(), work_ram, work_ram_size);
    out.shift_amount = shift_amount;
    out.shift_hi = shift_hi;
    out.shift_lo = shift_lo;
    out.last_port3 = last_port3;
    out.last_port5 = last_port5;
    out.vector_toggle = vector_toggle;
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
    live_regs = snapshot.regs;
    instr_countdown = snapshot.instr_countdown;
    std::memcpy(work_ram, snapshot.work_ram.data(), work_ram_size);
    shift_amount = snapshot.shift_amount;
    shift_hi = snapshot.shift_hi;
    shift_lo = snapshot.shift_lo;
    last_port3 = snapshot.last_port3;
    last_port5 = snapshot.last_port5;
    vector_toggle = snapshot.vector_toggle;
    // Every byte drawn again, as if the game had just written it: the picture then
    // shows this RAM whatever it showed before, and only what differs counts as
    // changed for the host.
    for (uint32_t a = video_ram_start; a < 0x2000 + work_ram_size; ++a)
        draw_video_byte(static_cast<uint16_t>(a), work_ram[a - 0x2000]);
    return true;
}
