// The benchmark's machine around the core: a flat 64 KiB memory, published to
// the core page by page as it is first used, input port 1
// that stops the run after a set number of reads, and a vector source that hands
// out 0x08 and 0x10 by turns, like the board's.
#pragma once

#include <array>
#include <cstdint>

struct FlatMachine {
    // On a cache line's start, so that a copy's speed does not hang on where the
    // linker happened to put the machine: LDIR over pages at 32 bytes past a line
    // ran 10 % slower than on a line's start.
    alignas(64) std::array<uint8_t, 0x10000> mem{};
    uint64_t port1_reads = 0;
    uint64_t stop_after_reads = 0;  // cpu_running is cleared at this read of port 1
    uint64_t vectors_handed_out = 0;
};

extern FlatMachine flat;
