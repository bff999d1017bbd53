// The core's one way to memory: a published page (memory_pages, board_hooks.h) is
// read or written in place; any other goes through the board's hook. Every fetch,
// operand and memory access of every instruction comes here, so these inline into
// the run loop: with the board's ROM and RAM published, no memory access of a game
// but a video write leaves the core, with or without link-time optimisation.
#pragma once

#include <cstdint>

#include "board/board_hooks.h"
#include "cpu/hot_regs.h"

inline constexpr unsigned page_offset_mask = memory_page_size - 1;

CPU_INLINE uint8_t read_byte(uint16_t addr) {
    if (const uint8_t* page = memory_pages.read[addr >> memory_page_bits]) [[likely]]
        return page[addr & page_offset_mask];
    return mem_read(addr);
}

CPU_INLINE void write_byte(uint16_t addr, uint8_t value) {
    if (uint8_t* page = memory_pages.write[addr >> memory_page_bits]) [[likely]]
        page[addr & page_offset_mask] = value;
    else
        mem_write(addr, value);
}

// Bytes from addr to the end of its page: how far a block instruction may run on a
// published page before it must look the next one up.
CPU_INLINE unsigned page_room_up(uint16_t addr) { return memory_page_size - (addr & page_offset_mask); }
// Bytes from addr down to the start of its page.
CPU_INLINE unsigned page_room_down(uint16_t addr) { return (addr & page_offset_mask) + 1; }
