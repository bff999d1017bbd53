// Screenshots through libpng's simplified writer, as an indexed PNG: the picture's
// colour indices are the pixels and the palette maps them, so every pixel is its
// palette colour exactly.
#include "shell/saves/screenshot.h"

#include <allegro.h>
#include <png.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "shell/saves/atomic_file.h"
#include "shell/saves/temp_files.h"
#include "shell/saves/user_dirs.h"

namespace fs = std::filesystem;

void copy_picture(PictureCopy& out) { out.pixels = picture; }

const PaletteRgb& picture_palette() {
    static const PaletteRgb palette = [] {
        PaletteRgb rgb{};
        for (int i = 0; i < 256; ++i) {
            const RGB& c = default_palette[i];
            rgb[i] = {static_cast<uint8_t>(_rgb_scale_6[c.r]), static_cast<uint8_t>(_rgb_scale_6[c.g]),
                      static_cast<uint8_t>(_rgb_scale_6[c.b])};
        }
        return rgb;
    }();
    return palette;
}

std::string screenshot_name(std::string_view set, const std::tm& local_time) {
    char stamp[32];
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local_time);
    return std::string(set) + "-" + std::string(stamp, length);
}

bool write_png(std::FILE* file, const PictureCopy& copy, std::string& reason) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = PictureCopy::width;
    image.height = PictureCopy::height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    const bool written = png_image_write_to_stdio(&image, file, 0, copy.pixels.data(), 0, picture_palette().data()) != 0;
    if (!written) reason = image.message;
    png_image_free(&image);
    return written;
}

namespace {

// Puts the whole file `temporary` in place as dir/<base>.png, or <base>-2.png and
// on when that is taken, never over a file that is there. 0, or the errno.
int put_in_place(const std::string& temporary, const fs::path& dir, const std::string& base, fs::path& file) {
    constexpr int most_a_second = 100;
    for (int n = 1; n <= most_a_second; ++n) {
        file = dir / (base + (n > 1 ? "-" + std::to_string(n) : "") + ".png");
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return 0;
        int error = errno;
        // A file system that cannot rename without replacing (NFS): a second link
        // is refused just as surely when the name is taken.
        if (error == EINVAL) {
            if (link(temporary.c_str(), file.c_str()) == 0) {
                unlink(temporary.c_str());
                return 0;
            }
            error = errno;
        }
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

}  // namespace

ScreenshotResult save_screenshot(std::string_view set, const PictureCopy& copy, std::time_t when) {
    ScreenshotResult result;
    std::optional<fs::path> pictures = pictures_home();
    if (!pictures) {
        result.reason = no_home_reason;
        return result;
    }
    const fs::path dir = *pictures / "Vexmoor";
    if (const int error = make_directories(dir, 0777); error != 0) {
        result.reason = failure_reason(error);
        return result;
    }
    remove_stale_temp_files(dir, is_screenshot_temp_name);
    std::tm local{};
    localtime_r(&when, &local);
    const std::string base = screenshot_name(set, local);

    // Written whole under a temporary name, then given a name that was free, so
    // nothing of the player's is ever overwritten and no half-written picture
    // ever has a screenshot's name.
    std::string temporary;
    const int fd = create_temp_file(dir, base + ".png", 0666, temporary);
    if (fd < 0) {
        result.reason = failure_reason(errno);
        return result;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        result.reason = failure_reason(errno);
        close(fd);
        unlink(temporary.c_str());
        return result;
    }
    bool saved = write_png(file, copy, result.reason);
    if (std::fflush(file) != 0 && saved) {
        result.reason = failure_reason(errno);
        saved = false;
    }
    // On the disk before it has its name: after a crash or a power cut, a name
    // given by a rename can otherwise outlast the data it names.
    if (saved && fsync(fileno(file)) != 0) {
        result.reason = failure_reason(errno);
        saved = false;
    }
    if (std::fclose(file) != 0 && saved) {
        result.reason = failure_reason(errno);
        saved = false;
    }
    if (saved) {
        if (const int error = put_in_place(temporary, dir, base, result.file); error != 0) {
            result.reason = error == EEXIST ? "too many screenshots this second" : failure_reason(error);
            saved = false;
        } else {
            sync_directory(dir);  // the new name on the disk too, as a state's is
        }
    }
    if (!saved) {
        unlink(temporary.c_str());
        result.file.clear();
    }
    result.saved = saved;
    return result;
}
