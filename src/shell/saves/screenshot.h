// Screenshots: the board's picture as a PNG, each pixel exactly the colour the
// window shows for its index, in the Vexmoor folder of the pictures directory
// (user_dirs.h), named for the set and the local time:
// invaders-2026-12-24-153005.png, then invaders-2026-12-24-153005-2.png and on
// when that name is taken. The picture is written whole under a temporary name
// first (temp_files.h), which a screenshot cut short leaves behind and a later
// one removes; it is synced to the disk before it gets its name, and the
// directory after.
//
// What it offers
//   PictureCopy        the picture at one moment, whatever its size (picture.h)
//   copy_picture       the board's picture now
//   picture_palette    the RGB of each colour index: the standard VGA palette,
//                      six bits a channel widened as the library widens them
//   screenshot_name    the file name for a set and a local time, without ".png"
//   write_png          a copy as an indexed PNG into an open file
//   save_screenshot    a copy into a new file of the pictures directory
//
// Who calls it, on which thread
//   copy_picture on the emulation thread, in the host's work at period_hook, where
//   nothing draws into the picture; the rest on any thread (the file writer's in
//   play), since it works on the copy. A failure is a result, with a short reason,
//   and never printed.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "board/picture.h"

struct PictureCopy {
    static constexpr int height = picture_height;
    static constexpr int width = picture_width;
    PicturePixels pixels;
};

void copy_picture(PictureCopy& out);

using PaletteRgb = std::array<std::array<uint8_t, 3>, 256>;
const PaletteRgb& picture_palette();

std::string screenshot_name(std::string_view set, const std::tm& local_time);

// False, with the reason, when libpng or the file refused.
bool write_png(std::FILE* file, const PictureCopy& copy, std::string& reason);

struct ScreenshotResult {
    bool saved = false;
    std::filesystem::path file;  // when saved
    std::string reason;          // when not
};
ScreenshotResult save_screenshot(std::string_view set, const PictureCopy& copy, std::time_t when);
