#include "shell/startup/rom_loading.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "board/crc32.h"
#include "shell/files/regular_file.h"
#include "shell/startup/rom_sets.h"

namespace {

// Nothing for a file of its stretch's length.
std::string size_warning(const RomFile& file, uint64_t size) {
    if (size == file.length) return {};
    const std::string where =
        shown_rom_path(file.path) + ": " + size_mismatch_text(size, file.length) + "; ";
    if (size < file.length) return where + "the rest reads as 0";
    return where + "only the first " + std::to_string(file.length) + " are read";
}

}  // namespace

std::string shown_rom_path(const char* path) {
    std::string_view shown(path);
    if (shown.starts_with("./")) shown.remove_prefix(2);
    return std::string(shown);
}

RomFileLoad load_rom_file(const char* path, uint16_t offset, uint16_t length) {
    RomFileLoad result;
    if (rom_image == nullptr || uint32_t{offset} + length > rom_image_size)
        return result;
    const int fd = open_regular_file(path, &result.problem);
    if (fd < 0)
        return result;
    // Read as far as the stretch goes; a short file is no failure, a failed read is.
    const std::optional<size_t> got = read_up_to(fd, rom_image + offset, length);
    struct stat info {};
    if (!got) {
        result.problem = FileProblem::read_error;
    } else {
        result.loaded = true;
        // A file that ended early is as long as what came in; one that went on is
        // as long as it says.
        result.size = *got;
        if (*got == length && fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) > length)
            result.size = static_cast<uint64_t>(info.st_size);
    }
    close(fd);
    return result;
}

RomSetLoad load_rom_set(uint8_t variant) {
    RomSetLoad result;
    rom_image = static_cast<uint8_t*>(std::calloc(rom_image_size, 1));
    if (rom_image == nullptr) {
        result.failure = "the ROM image: out of memory";
        return result;
    }
    if (variant >= std::size(rom_sets)) {
        result.failure = "no ROM set " + std::to_string(variant);
        return result;
    }
    for (const RomFile& file : rom_sets[variant].files) {
        const RomFileLoad load = load_rom_file(file.path, file.offset, file.length);
        if (!load.loaded) {
            const char* why = load.problem == FileProblem::none ? "outside the ROM image" : file_problem_text(load.problem);
            result.failure = shown_rom_path(file.path) + ": " + why;
            result.warnings.clear();
            return result;
        }
        if (std::string warning = size_warning(file, load.size); !warning.empty())
            result.warnings.push_back(std::move(warning));
    }
    rom_image_crc = crc32_of({rom_image, rom_image_size});  // what saved states are checked against
    result.loaded = true;
    return result;
}
