// Hooks for the seam tests: a flat 64 KiB memory cut into pages of four kinds, the
// hooks' calls logged, and period_hook and patch_hook that run a test's function.
//
//   Page::hooks     every access goes through the hooks (nothing is published)
//   Page::plain     RAM, published for reads and writes once the hooks first see it
//   Page::drawn     like video RAM: reads published, every write through mem_write
//   Page::rom       reads published, writes lost (published to a page no one reads)
//
// With publish off no page is ever published, so every access reaches the hooks,
// as with the tests' flat machine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "board/board_hooks.h"
#include "cpu/cpu.h"

enum class Page : uint8_t { hooks, plain, drawn, rom };

struct SeamCall {
    enum Kind : uint8_t { read, write, in, out, period, patch } kind;
    uint16_t addr;
    uint8_t value;
    friend bool operator==(const SeamCall&, const SeamCall&) = default;
};

struct SeamMachine {
    std::array<uint8_t, 0x10000> mem{};
    std::array<Page, memory_page_count> pages{};  // all Page::hooks
    bool publish = true;
    std::array<uint8_t, 0x100> port_value{};
    std::vector<SeamCall> log;
    std::function<uint16_t()> on_period = [] { return uint16_t{0xFFFF}; };
    std::function<void(CpuRegisters&)> on_patch = [](CpuRegisters&) {};
    std::function<void(uint8_t, uint8_t)> on_out = [](uint8_t, uint8_t) {};
};

extern SeamMachine seam;

// A fresh machine (and the run-loop settings of the program).
void reset_seam();

// The page kind of addr.
inline Page page_of(uint16_t addr) { return seam.pages[addr >> memory_page_bits]; }
