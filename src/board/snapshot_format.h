// The board's state as bytes: the payload that the rewind ring keeps, and the
// state file that holds one payload on disk (its layout below). Pure functions of
// their arguments, on whichever thread calls them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "board/board_snapshot.h"

// The register pairs in the payload's order; IFF and I follow them.
inline constexpr RegPair CpuRegisters::*payload_register_pairs[] = {
    &CpuRegisters::AF, &CpuRegisters::BC, &CpuRegisters::DE,     &CpuRegisters::HL,
    &CpuRegisters::IX, &CpuRegisters::IY, &CpuRegisters::PC,     &CpuRegisters::SP,
    &CpuRegisters::AF_alt, &CpuRegisters::BC_alt, &CpuRegisters::DE_alt, &CpuRegisters::HL_alt};

// The bytes a field of each type takes in the payload: the registers their pairs
// as u16 and IFF and I as u8, the countdown as i32, RAM byte for byte. A type
// without a layout here cannot be a field (snapshot_format.cpp writes and reads
// each of these types).
template <typename T>
struct PayloadLayout;
template <>
struct PayloadLayout<CpuRegisters> {
    static constexpr size_t bytes = std::size(payload_register_pairs) * 2 + 2;
};
template <>
struct PayloadLayout<int32_t> {
    static constexpr size_t bytes = 4;
};
template <>
struct PayloadLayout<uint8_t> {
    static constexpr size_t bytes = 1;
};
template <>
struct PayloadLayout<WorkRamBytes> {
    static constexpr size_t bytes = work_ram_size;
};

inline constexpr size_t snapshot_payload_size = 0
#define PAYLOAD_FIELD_BYTES(type, member, variable) +PayloadLayout<type>::bytes
    BOARD_STATE_FIELDS(PAYLOAD_FIELD_BYTES)
#undef PAYLOAD_FIELD_BYTES
    ;
using SnapshotPayload = std::array<uint8_t, snapshot_payload_size>;

// A state file, every field little-endian and read field by field:
//     0  magic            4 bytes "VXST"
//     4  format version   u16, state_format_version
//     6  game             u16, game_variant of the board it was taken from
//     8  ROM CRC-32       u32, rom_image_crc of that board
//    12  payload length   u32, snapshot_payload_size
//    16  payload          as below
//     …  file CRC-32      u32, of every byte before it
// The payload, BOARD_STATE_FIELDS (board_snapshot.h) one after another, each as
// its type is laid out (PayloadLayout above):
//     0  AF BC DE HL IX IY PC SP AF' BC' DE' HL', u16 each
//    24  IFF, I           u8 each
//    26  instr_countdown  i32
//    30  shift_amount, shift_hi, shift_lo, last_port3, last_port5, vector_toggle
//    36  work_ram         8192 bytes
inline constexpr std::array<uint8_t, 4> state_file_magic{'V', 'X', 'S', 'T'};
inline constexpr uint16_t state_format_version = 1;
inline constexpr size_t state_header_size = 16;
inline constexpr size_t state_file_size = state_header_size + snapshot_payload_size + 4;

void encode_payload(const BoardSnapshot& snapshot, SnapshotPayload& out);
// The board part of `out` from the payload (game and rom_crc are left alone);
// false, with `out` unchanged, when it holds what no CPU can be in (interrupt
// bits that are never used, a HALT with interrupts disabled, a negative count).
bool decode_payload(const SnapshotPayload& payload, BoardSnapshot& out);

std::vector<uint8_t> encode_state_file(const BoardSnapshot& snapshot);

enum class StateFileCheck {
    good,
    cut_short,      // ends before the payload length or the file CRC says
    too_long,       // bytes after the file CRC
    not_a_state,    // no magic word
    other_version,  // another format version, whose layout we do not know
    damaged,        // a CRC that does not match, a wrong payload length, impossible values
};
// `out` is filled only when the check is good.
StateFileCheck decode_state_file(std::span<const uint8_t> bytes, BoardSnapshot& out);
