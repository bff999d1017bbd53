// Screenshots: the board's picture as an indexed PNG, each pixel exactly the colour
// the window shows for its index, in the Vexmoor folder of the pictures directory
// (user_dirs.h), named for the set and the local time (invaders-2026-12-24-153005,
// then -2 and on when taken). Written whole under a temporary name (temp_files.h),
// synced before it gets its name, and the directory after.
//
// Who calls it, on which thread
//   copy_picture on the emulation thread, in the host's work at period_hook, where
//   nothing draws into the picture; the rest on any thread (the file writer's in
//   play), on the copy. A failure is a result with a short reason, never printed.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "board/picture.h"

// The picture at one moment.
struct PictureCopy {
    static constexpr int height = picture_height;
    static constexpr int width = picture_width;
    PicturePixels pixels;
};

void copy_picture(PictureCopy& out);

// The RGB of each colour index: the standard VGA palette, six bits a channel
// widened as the library widens them.
using PaletteRgb = std::array<std::array<uint8_t, 3>, 256>;
const PaletteRgb& picture_palette();

// The file name for a set and a local time, without ".png".
std::string screenshot_name(std::string_view set, const std::tm& local_time);

// False, with the reason, when libpng or the file refused.
bool write_png(std::FILE* file, const PictureCopy& copy, std::string& reason);

struct ScreenshotResult {
    bool saved = false;
    std::filesystem::path file;  // when saved
    std::string reason;          // when not
};
// A copy into a new file of the pictures directory.
ScreenshotResult save_screenshot(std::string_view set, const PictureCopy& copy, std::time_t when);
