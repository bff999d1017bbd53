// Memory map and video drawing. Every access of the CPU core is a fetch, an operand
// or a memory access, so the map is handed to the core as published pages
// (memory_pages, board_hooks.h): the first access to a page through mem_read or
// mem_write publishes it, and from then on the core reads ROM, RAM and video RAM
// and writes work RAM in place; writes to ROM and to the unmapped space go to a
// page that nothing reads, reads of the unmapped space come from a page of zeros.
// Only video writes, which draw, keep coming here, and the writes to the work RAM
// page that the high-score watch holds back until the game has set up its high
// score (high_score_watch.h). The hooks themselves stay a few range tests and one
// array access, with no locking and no allocation.
#include "board/address_space.h"

#include <array>

#include "board/board_hooks.h"
#include "board/high_score_watch.h"
#include "board/picture.h"

static_assert(video_columns == picture_width && 8 * video_bytes_per_column == picture_height,
              "every video byte has its eight pixels in the picture, and every pixel its byte");

namespace {

constexpr std::array<uint8_t, video_bytes_per_column> band_colours = [] {
    std::array<uint8_t, video_bytes_per_column> colours{};
    for (unsigned i = 0; i < colours.size(); ++i) colours[i] = band_colour(i);
    return colours;
}();

static_assert(video_ram_start % memory_page_size == 0 && rom_image_size % memory_page_size == 0,
              "every page lies in one range of the map");

constexpr std::array<uint8_t, memory_page_size> unmapped_reads{};  // 0x5000-0xFFFF read 0
std::array<uint8_t, memory_page_size> lost_writes;                 // ROM and unmapped space

bool is_rom(uint16_t addr) { return addr < 0x2000 || (addr >= 0x4000 && addr < 0x5000); }

// Where the core may read the page of addr in place.
const uint8_t* read_page(uint16_t addr) {
    const auto start = static_cast<uint16_t>(addr & ~(memory_page_size - 1));
    if (is_rom(start)) return rom_image + start;
    if (start < 0x4000) return work_ram + (start - 0x2000);
    return unmapped_reads.data();
}

// Where the core may write the page of addr in place: not video RAM, which draws,
// nor a page the high-score watch holds.
uint8_t* write_page(uint16_t addr) {
    const auto start = static_cast<uint16_t>(addr & ~(memory_page_size - 1));
    if (start >= 0x2000 && start < video_ram_start)
        return high_score_watch_holds_page(start) ? nullptr : work_ram + (start - 0x2000);
    if (start >= video_ram_start && start < 0x4000) return nullptr;
    return lost_writes.data();
}

}  // namespace

uint8_t mem_read(uint16_t addr) {
    memory_pages.read[addr >> memory_page_bits] = read_page(addr);
    if (addr < 0x2000) return rom_image[addr];
    if (addr < 0x4000) return work_ram[addr - 0x2000];
    if (addr < 0x5000) return rom_image[addr];
    return 0;
}

void mem_write(uint16_t addr, uint8_t value) {
    memory_pages.write[addr >> memory_page_bits] = write_page(addr);
    if (addr < 0x2000 || addr >= 0x4000) return;  // ROM and unmapped space
    work_ram[addr - 0x2000] = value;
    if (addr >= video_ram_start)
        draw_video_byte(addr, value);
    else
        high_score_watch_saw_write(addr);  // work RAM comes here only while unpublished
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
