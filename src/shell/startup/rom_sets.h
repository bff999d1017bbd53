// The five ROM sets and how their files fill rom_image.
//
// Each set lives in a directory of its own under the current directory,
// ./<set>/<set>.<suffix>. Every file is read to a fixed offset of rom_image (which
// is indexed by the emulated address) with a fixed length.
#pragma once

#include <cstdint>
#include <span>

struct RomFile {
    const char* path;
    uint16_t offset;
    uint16_t length;
};

struct RomSet {
    const char* name;
    std::span<const RomFile> files;  // in load order
};

inline constexpr RomFile invaders_files[] = {
    {"./invaders/invaders.h", 0x0000, 0x800},
    {"./invaders/invaders.g", 0x0800, 0x800},
    {"./invaders/invaders.f", 0x1000, 0x800},
    {"./invaders/invaders.e", 0x1800, 0x800},
};
inline constexpr RomFile invdelux_files[] = {
    {"./invdelux/invdelux.h", 0x0000, 0x800},
    {"./invdelux/invdelux.g", 0x0800, 0x800},
    {"./invdelux/invdelux.f", 0x1000, 0x800},
    {"./invdelux/invdelux.e", 0x1800, 0x800},
    {"./invdelux/invdelux.d", 0x4000, 0x800},
};
inline constexpr RomFile invrvnge_files[] = {
    {"./invrvnge/invrvnge.h", 0x0000, 0x800},
    {"./invrvnge/invrvnge.g", 0x0800, 0x800},
    {"./invrvnge/invrvnge.f", 0x1000, 0x800},
    {"./invrvnge/invrvnge.e", 0x1800, 0x800},
};
inline constexpr RomFile einv_files[] = {
    {"./einv/einv.h", 0x0000, 0x800},
    {"./einv/einv.g", 0x0800, 0x800},
    {"./einv/einv.f", 0x1000, 0x800},
    {"./einv/einv.e", 0x1800, 0x800},
};
inline constexpr RomFile cosmicmo_files[] = {
    {"./cosmicmo/cosmicmo.1", 0x0000, 0x400},
    {"./cosmicmo/cosmicmo.2", 0x0400, 0x400},
    {"./cosmicmo/cosmicmo.3", 0x0800, 0x400},
    {"./cosmicmo/cosmicmo.4", 0x0C00, 0x400},
    {"./cosmicmo/cosmicmo.5", 0x4000, 0x400},
    {"./cosmicmo/cosmicmo.6", 0x4400, 0x400},
    {"./cosmicmo/cosmicmo.7", 0x4800, 0x400},
};

// Indexed by game_variant.
inline constexpr RomSet rom_sets[] = {
    {"invaders", invaders_files}, {"invdelux", invdelux_files}, {"invrvnge", invrvnge_files},
    {"einv", einv_files},         {"cosmicmo", cosmicmo_files},
};

// Every file lands inside the ROM ranges of the address space (0x0000-0x1FFF,
// 0x4000-0x4FFF), so no load can reach past the buffer or into the RAM stretch.
consteval bool rom_sets_fit() {
    for (const RomSet& set : rom_sets)
        for (const RomFile& f : set.files) {
            const uint32_t end = uint32_t{f.offset} + f.length;
            const bool low = end <= 0x2000;
            const bool high = f.offset >= 0x4000 && end <= 0x5000;
            if (!low && !high)
                return false;
        }
    return true;
}
static_assert(rom_sets_fit());
