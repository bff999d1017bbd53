// The core's one way to memory and ports: a published page (memory_pages,
// board_hooks.h) is read or written in place; any other goes through the board's
// hook. Every fetch, operand and memory access of every instruction comes here, so
// these inline into the run loop: with the board's ROM and RAM published, no
// memory access of a game but a video write leaves the core, with or without
// link-time optimisation.
//
// Every call out of the run loop takes the loop's locals by value and hands them
// back (the *_by_hook functions below, and the loop's other out-of-line helpers):
// so they are never live across a call, and the compiler has no reason to give
// them up to memory for the few registers a call leaves alone (left live across
// the hooks' calls, A and F go to the stack; docs/design-notes.md has the cost).
#pragma once

#include <cstdint>

#include "board/board_hooks.h"
#include "cpu/hot_regs.h"

inline constexpr unsigned page_offset_mask = memory_page_size - 1;

// A byte from a hook, with the locals it was handed. (The byte comes back widened,
// so that the opcode fetch, which indexes a table with it, need not widen it again.)
struct HookByte {
    HotRegs h;
    unsigned value;
};

// Before every hook the count is stored, so that the hook may ask for it
// (cpu_instruction_count); after it the code page is looked up again: the board
// may have published it, or emptied the table.
[[gnu::noinline, gnu::cold]] inline HookByte read_by_hook(HotRegs h, uint16_t addr) {
    h.note_count();
    const unsigned v = mem_read(addr);
    code_page = HotRegs::code_entry(h.pc);
    return {h, v};
}

[[gnu::noinline, gnu::cold]] inline HotRegs write_by_hook(HotRegs h, uint16_t addr, uint8_t value) {
    h.note_count();
    mem_write(addr, value);
    code_page = HotRegs::code_entry(h.pc);
    return h;
}

[[gnu::noinline]] inline HookByte port_in_by_hook(HotRegs h, uint8_t port) {
    h.note_count();
    const unsigned v = port_in(port);
    code_page = HotRegs::code_entry(h.pc);
    return {h, v};
}

[[gnu::noinline]] inline HotRegs port_out_by_hook(HotRegs h, uint8_t port, uint8_t value) {
    h.note_count();
    port_out(port, value);
    code_page = HotRegs::code_entry(h.pc);
    return h;
}

CPU_INLINE unsigned read_byte_widened(HotRegs& h, uint16_t addr) {
    if (const uintptr_t page = memory_pages.read.biased(addr)) [[likely]]
        return *memory_pages.read.byte_at(page, addr);
    const HookByte r = read_by_hook(h, addr);
    h = r.h;
    return r.value;
}

CPU_INLINE uint8_t read_byte(HotRegs& h, uint16_t addr) { return static_cast<uint8_t>(read_byte_widened(h, addr)); }

CPU_INLINE void write_byte(HotRegs& h, uint16_t addr, uint8_t value) {
    if (const uintptr_t page = memory_pages.write.biased(addr)) [[likely]]
        *memory_pages.write.byte_at(page, addr) = value;
    else
        h = write_by_hook(h, addr, value);
}

CPU_INLINE uint8_t read_port(HotRegs& h, uint8_t port) {
    const HookByte r = port_in_by_hook(h, port);
    h = r.h;
    return r.value;
}

CPU_INLINE void write_port(HotRegs& h, uint8_t port, uint8_t value) { h = port_out_by_hook(h, port, value); }

// Where an instruction would keep a value of its own across a hook's call (an
// address it reads and then writes, the first byte of a word), the whole access
// has one slow path instead, so that nothing is live across the call there either.
// (Left live, such values went to the stack on the fast path too: RL (HL) waited
// on its address's round trip through memory.)

struct HookWord {
    HotRegs h;
    uint16_t value;
};

// Both bytes of a word on one published page: the fast path of the word accesses.
CPU_INLINE bool word_in_page(uint16_t addr) { return (addr & page_offset_mask) != page_offset_mask; }

[[gnu::noinline, gnu::cold]] inline HookWord read_word_by_hooks(HotRegs h, uint16_t addr) {
    const uint8_t lo = read_byte(h, addr);
    const uint8_t hi = read_byte(h, static_cast<uint16_t>(addr + 1));
    return {h, static_cast<uint16_t>(lo | (hi << 8))};
}

// Low byte from addr, then the high byte from addr + 1.
CPU_INLINE uint16_t read_word(HotRegs& h, uint16_t addr) {
    const uintptr_t page = memory_pages.read.biased(addr);
    if (page && word_in_page(addr)) [[likely]] {
        const uint8_t* at = memory_pages.read.byte_at(page, addr);
        return static_cast<uint16_t>(at[0] | (at[1] << 8));
    }
    const HookWord r = read_word_by_hooks(h, addr);
    h = r.h;
    return r.value;
}

// The word's bytes at addr (low) and addr + 1 (high), the high byte written first
// when high_first (a push) and the low byte first otherwise.
template <bool high_first>
[[gnu::noinline, gnu::cold]] HotRegs write_word_by_hooks(HotRegs h, uint16_t addr, uint16_t value) {
    const auto hi_addr = static_cast<uint16_t>(addr + 1);
    if constexpr (high_first) write_byte(h, hi_addr, static_cast<uint8_t>(value >> 8));
    write_byte(h, addr, static_cast<uint8_t>(value));
    if constexpr (!high_first) write_byte(h, hi_addr, static_cast<uint8_t>(value >> 8));
    return h;
}

template <bool high_first>
CPU_INLINE void write_word(HotRegs& h, uint16_t addr, uint16_t value) {
    const uintptr_t page = memory_pages.write.biased(addr);
    if (page && word_in_page(addr)) [[likely]] {
        uint8_t* at = memory_pages.write.byte_at(page, addr);
        at[0] = static_cast<uint8_t>(value);
        at[1] = static_cast<uint8_t>(value >> 8);
        return;
    }
    h = write_word_by_hooks<high_first>(h, addr, value);
}

// A read of the byte at addr and a write of op's result there: INC (HL), RL (HL),
// SET b,(IX+d), RRD. op(h, byte) gives the byte to write and may change h.
template <typename Op>
[[gnu::noinline, gnu::cold]] HotRegs modify_by_hooks(HotRegs h, uint16_t addr, Op op) {
    const uint8_t v = read_byte(h, addr);
    write_byte(h, addr, op(h, v));
    return h;
}

template <typename Op>
CPU_INLINE void modify_byte(HotRegs& h, uint16_t addr, Op op) {
    const uintptr_t from = memory_pages.read.biased(addr), to = memory_pages.write.biased(addr);
    if (from && to) [[likely]] {
        *memory_pages.write.byte_at(to, addr) = op(h, *memory_pages.read.byte_at(from, addr));
        return;
    }
    h = modify_by_hooks(h, addr, op);
}

// Bytes from addr to the end of its page: how far a block instruction may run on a
// published page before it must look the next one up.
CPU_INLINE unsigned page_room_up(uint16_t addr) { return memory_page_size - (addr & page_offset_mask); }
// Bytes from addr down to the start of its page.
CPU_INLINE unsigned page_room_down(uint16_t addr) { return (addr & page_offset_mask) + 1; }
