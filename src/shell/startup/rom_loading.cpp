#include "shell/startup/rom_loading.h"

#include <cstdlib>
#include <iterator>

#include <unistd.h>

#include "board/board_hooks.h"
#include "board/crc32.h"
#include "shell/files/regular_file.h"
#include "shell/startup/rom_sets.h"

bool load_rom_file(const char* path, uint16_t offset, uint16_t length) {
    if (rom_image == nullptr || uint32_t{offset} + length > rom_image_size)
        return false;
    const int fd = open_regular_file(path);
    if (fd < 0)
        return false;
    // Read as far as the stretch goes; a short file is no failure, a failed read is.
    const bool read = read_up_to(fd, rom_image + offset, length).has_value();
    close(fd);
    return read;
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
    rom_image_crc = crc32_of({rom_image, rom_image_size});  // what saved states are checked against
    return true;
}
