// Cuts the demo's ROM image into the four 2 KiB files of set 0.
//
//   rom_split IMAGE DIR   writes DIR/invaders.h (0x0000), .g (0x0800), .f (0x1000)
//                         and .e (0x1800); the image is padded with zeros to 8 KiB
//
// Fails, writing nothing, when the image does not fit the board's 8 KiB of ROM.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE DIR\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rom_split: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<char> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr size_t rom_size = 0x2000, file_size = 0x800;
    if (image.size() > rom_size) {
        std::fprintf(stderr, "rom_split: the image is %zu bytes, %zu more than the 8 KiB of ROM\n",
                     image.size(), image.size() - rom_size);
        return 1;
    }
    const size_t used = image.size();
    image.resize(rom_size, 0);
    const char suffixes[] = {'h', 'g', 'f', 'e'};
    for (size_t k = 0; k < 4; ++k) {
        const std::string path = std::string(argv[2]) + "/invaders." + suffixes[k];
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(image.data() + k * file_size, file_size);
        if (!out.flush()) {
            std::fprintf(stderr, "rom_split: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("rom_split: %zu of 8192 bytes used\n", used);
    return 0;
}
