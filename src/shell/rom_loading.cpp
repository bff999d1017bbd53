/*
 * Builds the ROM image for one game variant by copying its listed files into a single zeroed
 * buffer, stopping at the first file that fails.
 */
#include "shell/rom_loading.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "board/board_hooks.h"
#include "shell/rom_sets.h"

bool load_rom_file(const char* path, uint16_t offset, uint16_t length) {
    // The sum is made in 32 bits, so offset 0xF000 with length 0x2000 is compared as 0x11000, not
    // 0x1000.
    if (rom_image == nullptr || uint32_t{offset} + length > rom_image_size)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // One read of one block; a short count is not examined.
    (void)std::fread(rom_image + offset, 1, length, file);
    std::fclose(file);
    return true;
}

bool load_rom_set(uint8_t variant) {
    rom_image = static_cast<uint8_t*>(std::calloc(rom_image_size, 1));
    if (rom_image == nullptr)
        return false;
    if (variant >= std::size(rom_sets))
        return false;
    for (const RomFile& file : rom_sets[variant].files)
        if (!load_rom_file(file.path, file.offset, file.length))
            return false;
    return true;
}
