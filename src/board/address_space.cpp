// Memory map and video drawing. mem_read and mem_write sit on the CPU core's
// hottest path (every fetch goes through mem_read), so they are a few range tests
// and one array access, with no locking and no allocation.
#include "board/address_space.h"

#include <array>

#include "board/board_hooks.h"
#include "board/picture.h"

static_assert(video_columns == picture_width && 8 * video_bytes_per_column == picture_height,
              "every video byte has its eight pixels in the picture, and every pixel its byte");

namespace {

constexpr std::array<uint8_t, video_bytes_per_column> band_colours = [] {
    std::array<uint8_t, video_bytes_per_column> colours{};
    for (unsigned i = 0; i < colours.size(); ++i) colours[i] = band_colour(i);
    return colours;
}();

}  // namespace

uint8_t mem_read(uint16_t addr) {
    if (addr < 0x2000) return rom_image[addr];
    if (addr < 0x4000) return work_ram[addr - 0x2000];
    if (addr < 0x5000) return rom_image[addr];
    return 0;
}

void mem_write(uint16_t addr, uint8_t value) {
    if (addr < 0x2000 || addr >= 0x4000) return;  // ROM and unmapped space
    work_ram[addr - 0x2000] = value;
    if (addr >= video_ram_start) draw_video_byte(addr, value);
}

void draw_video_byte(uint16_t addr, uint8_t value) {
    const unsigned offset = addr - video_ram_start;
    const int x = static_cast<int>(offset / video_bytes_per_column);
    const unsigned place = offset % video_bytes_per_column;
    const uint8_t colour = band_colours[place];
    const int bottom_row = picture_height - 1 - 8 * static_cast<int>(place);
    // Games rewrite much of video RAM with what it already holds; only a real
    // change widens what the host must bring to its screen.
    bool differs = false;
    for (int j = 0; j < 8; ++j) {
        uint8_t& pixel = picture[bottom_row - j][x];
        const uint8_t drawn = (value >> j) & 1 ? colour : 0;
        differs |= pixel != drawn;
        pixel = drawn;
    }
    if (differs) mark_column_changed(x, bottom_row - 7, bottom_row + 1);
}
