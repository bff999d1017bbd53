// Screenshots: the PNG holds the picture's colours exactly, the file gets a name
// of its own, and the pictures directory is the one xdg-user-dir names.
#include "shell/saves/screenshot.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "board/board_hooks.h"
#include "board/picture.h"
#include "board_fixture.h"
#include "env_setting.h"
#include "scratch_dir.h"
#include "shell/saves/user_dirs.h"

namespace fs = std::filesystem;

namespace {

class Screenshot : public BoardTest {
protected:
    ScratchDir scratch;
    EnvSetting home_setting{"HOME", scratch.path.c_str()};
    EnvSetting config_setting{"XDG_CONFIG_HOME", nullptr};
};

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Read back through libpng, as RGB whatever the file's own format.
std::optional<Png> read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Png png{static_cast<int>(image.width), static_cast<int>(image.height),
            std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return std::nullopt;
    return png;
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST_F(Screenshot, EveryPixelIsItsPaletteColourExactly) {
    // The game's picture, drawn as the game draws it, in all its bands...
    for (uint32_t a = 0x2400; a < 0x4000; ++a) mem_write(static_cast<uint16_t>(a), static_cast<uint8_t>(a * 37 >> 3));
    // ...and every other index somewhere, for the palette's sake.
    for (int i = 0; i < 256; ++i) picture[i][PictureCopy::width - 1] = static_cast<uint8_t>(i);
    PictureCopy copy;
    copy_picture(copy);
    const ScreenshotResult shot = save_screenshot("invaders", copy, local_time(2026, 12, 24, 15, 30, 5));
    ASSERT_TRUE(shot.saved) << shot.reason;
    EXPECT_EQ(shot.file, scratch.path / "Pictures/Vexmoor/invaders-2026-12-24-153005.png");

    const std::optional<Png> png = read_png(shot.file);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, PictureCopy::width);
    ASSERT_EQ(png->height, PictureCopy::height);
    // The VGA colours of the monitor's bands, and each index through the standard
    // palette's six bits a channel widened to eight by repeating the top two, as
    // the library widens them for the window.
    const auto expected = [](uint8_t index) -> std::array<uint8_t, 3> {
        switch (index) {
            case 0: return {0, 0, 0};
            case 2: return {0, 170, 0};
            case 4: return {170, 0, 0};
            case 15: return {255, 255, 255};
            default: {
                const RGB& c = default_palette[index];
                const auto widen = [](int v) { return static_cast<uint8_t>(v << 2 | v >> 4); };
                return {widen(c.r), widen(c.g), widen(c.b)};
            }
        }
    };
    int wrong = 0;
    for (int y = 0; y < png->height; ++y)
        for (int x = 0; x < png->width; ++x) {
            const uint8_t* got = &png->rgb[(static_cast<size_t>(y) * png->width + x) * 3];
            const auto want = expected(picture[y][x]);
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Screenshot, ATakenNameGetsACounterAndNothingIsOverwritten) {
    PictureCopy copy;
    copy_picture(copy);
    const std::time_t when = local_time(2027, 1, 2, 3, 4, 5);
    const fs::path dir = scratch.path / "Pictures/Vexmoor";
    std::vector<fs::path> files;
    for (int k = 0; k < 3; ++k) {
        const ScreenshotResult shot = save_screenshot("einv", copy, when);
        ASSERT_TRUE(shot.saved) << shot.reason;
        files.push_back(shot.file.filename());
    }
    EXPECT_EQ(files, (std::vector<fs::path>{"einv-2027-01-02-030405.png", "einv-2027-01-02-030405-2.png",
                                            "einv-2027-01-02-030405-3.png"}));
}

TEST_F(Screenshot, AFailureIsAReasonAndLeavesNoFile) {
    write_file(scratch.path / "Pictures", {0});  // a file where the directory should be
    PictureCopy copy;
    copy_picture(copy);
    const ScreenshotResult shot = save_screenshot("invaders", copy, std::time(nullptr));
    EXPECT_FALSE(shot.saved);
    EXPECT_EQ(shot.reason, "not a directory");

    EnvSetting no_home("HOME", nullptr);
    const ScreenshotResult homeless = save_screenshot("invaders", copy, std::time(nullptr));
    EXPECT_FALSE(homeless.saved);
    EXPECT_EQ(homeless.reason, "no home directory");
}

// What the real xdg-user-dir prints for a user-dirs.dirs, run with only HOME and
// XDG_CONFIG_HOME in its environment.
std::string xdg_user_dir_pictures(const fs::path& home, const fs::path& config) {
    const std::string command = "env -i HOME='" + home.string() + "' XDG_CONFIG_HOME='" + config.string() +
                                "' xdg-user-dir PICTURES";
    std::FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return "";
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    pclose(out);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Each entry the file's format allows is read as the tool reads it; a file that
// names no pictures directory gives ~/Pictures (where the tool would say $HOME).
TEST_F(Screenshot, ThePicturesDirectoryIsTheOneXdgUserDirNames) {
    const fs::path config = scratch.path / "config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string home = scratch.path.string();
    const struct {
        const char* what;
        std::string file;
        bool tool_agrees;
        fs::path expected;
    } cases[] = {
        {"under home", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", true, home + "/Bilder"},
        {"absolute", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/shots\"\n", true, "/srv/shots"},
        {"escapes", "XDG_PICTURES_DIR=\"$HOME/My \\\"Shots\\\" \\$1\"\n", true, home + "/My \"Shots\" $1"},
        {"indented, with a comment after", "  XDG_PICTURES_DIR=\"$HOME/Fotos\"  # mine\n", true, home + "/Fotos"},
        {"home itself", "XDG_PICTURES_DIR=\"$HOME\"\n", true, home},
        {"the last one wins", "XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", true, home + "/b"},
        {"commented out", "# XDG_PICTURES_DIR=\"$HOME/c\"\n", false, home + "/Pictures"},
        {"no entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", false, home + "/Pictures"},
        {"a form the format does not allow", "XDG_PICTURES_DIR=\"$(echo x)\"\n", false, home + "/Pictures"},
    };
    for (const auto& c : cases) {
        write_file(config / "user-dirs.dirs", std::vector<unsigned char>(c.file.begin(), c.file.end()));
        EXPECT_EQ(pictures_home(), c.expected) << c.what;
        if (c.tool_agrees) {
            EXPECT_EQ(fs::path(xdg_user_dir_pictures(home, config)), c.expected) << c.what;
        }
    }
    fs::remove(config / "user-dirs.dirs");
    EXPECT_EQ(pictures_home(), fs::path(home) / "Pictures") << "no file at all";
}

}  // namespace
