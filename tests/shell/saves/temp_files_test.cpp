// What interrupted saves leave behind, and the sweep that removes it: only our
// own temporary files, by their exact names, only regular files, only old ones.
#include "shell/saves/temp_files.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/crc32.h"
#include "board_fixture.h"
#include "env_setting.h"
#include "scratch_dir.h"
#include "shell/saves/high_score_file.h"
#include "shell/saves/screenshot.h"
#include "shell/saves/state_files.h"

namespace fs = std::filesystem;

namespace {

// The file's (or, for a link, the link's own) modification time `seconds` ago.
void age(const fs::path& path, int seconds) {
    const timespec then{std::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void old_file(const fs::path& path, int seconds = 120) {
    write_file(path, {1, 2, 3});
    age(path, seconds);
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

TEST(TempFiles, TheSweepRemovesOurOldTemporaryFilesAndNothingElse) {
    ScratchDir scratch;
    const fs::path dir = scratch.path / "state";
    fs::create_directory(dir);
    const std::vector<std::string> removed = {".invaders-3.state.Ab12Cd", ".cosmicmo-0.state.zzzzzz",
                                              ".einv-9.state.000000"};
    for (const std::string& name : removed) old_file(dir / name);
    old_file(scratch.path / "elsewhere");
    const std::vector<std::string> kept = {
        "invaders-3.state",                         // the slot itself
        ".invaders-3.state",                        // no random part
        ".invaders-3.state.Ab12C",                  // five characters
        ".invaders-3.state.Ab12Cd7",                // seven
        ".invaders-3.state.Ab_2Cd",                 // not a letter or digit
        ".invaders-3.stateXAb12Cd",                 // no dot before it
        ".invaders-10.state.Ab12Cd",                // no such slot
        ".invaders-x.state.Ab12Cd",                 // nor this one
        ".Invaders-3.state.Ab12Cd",                 // no set is named so
        ".-3.state.Ab12Cd",                         // nor so
        ".invaders-3.state.png.Ab12Cd",             // another final name
        ".invaders-2026-12-24-153005.png.Ab12Cd",  // a screenshot's, which this directory never holds
        "notes.txt",
    };
    for (const std::string& name : kept) old_file(dir / name);
    // Young ones are saves under way; a link and a directory of our names are
    // someone else's, and the link's target is not touched either.
    old_file(dir / ".invaders-4.state.Young1", 20);
    fs::create_symlink(scratch.path / "elsewhere", dir / ".invaders-5.state.Link01");
    age(dir / ".invaders-5.state.Link01", 120);
    fs::create_directory(dir / ".invaders-6.state.Direct");
    age(dir / ".invaders-6.state.Direct", 120);

    remove_stale_temp_files(dir, is_state_temp_name);

    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({".invaders-4.state.Young1", ".invaders-5.state.Link01", ".invaders-6.state.Direct"});
    EXPECT_EQ(names_in(dir), expected);
    EXPECT_TRUE(fs::is_regular_file(scratch.path / "elsewhere"));

    // The screenshots' own: their exact name only.
    const fs::path pictures = scratch.path / "pictures";
    fs::create_directory(pictures);
    old_file(pictures / ".invaders-2026-12-24-153005.png.Ab12Cd");
    for (const char* name : {".invaders-2026-12-24-153005-2.png.Ab12Cd", ".invaders-2026-12-24-15300.png.Ab12Cd",
                             ".invaders-2026-12-24-153005.png", ".invaders-3.state.Ab12Cd",
                             "invaders-2026-12-24-153005.png"})
        old_file(pictures / name);
    remove_stale_temp_files(pictures, is_screenshot_temp_name);
    EXPECT_EQ(names_in(pictures),
              (std::set<std::string>{".invaders-2026-12-24-153005-2.png.Ab12Cd", ".invaders-2026-12-24-15300.png.Ab12Cd",
                                     ".invaders-2026-12-24-153005.png", ".invaders-3.state.Ab12Cd",
                                     "invaders-2026-12-24-153005.png"}));

    // The kept high scores' own.
    const fs::path data = scratch.path / "data";
    fs::create_directory(data);
    old_file(data / ".invaders.hi.Ab12Cd");
    old_file(data / ".boglight.hi.Ab12Cd");
    for (const char* name : {"invaders.hi", ".invaders.hi", ".invaders.hix.Ab12Cd", ".invaders-3.state.Ab12Cd",
                             "..hi.Ab12Cd"})
        old_file(data / name);
    remove_stale_temp_files(data, is_high_score_temp_name);
    EXPECT_EQ(names_in(data), (std::set<std::string>{"invaders.hi", ".invaders.hi", ".invaders.hix.Ab12Cd",
                                                     ".invaders-3.state.Ab12Cd", "..hi.Ab12Cd"}));

    remove_stale_temp_files(scratch.path / "missing", is_state_temp_name);  // nothing to do, and no harm
}

TEST(TempFiles, TheNamesMadeAreTheNamesSwept) {
    ScratchDir scratch;
    std::set<std::string> made;
    for (const char* final_name : {"invaders-3.state", "invaders-2026-12-24-153005.png", "boglight.hi"}) {
        for (int k = 0; k < 20; ++k) {
            std::string path;
            const int fd = create_temp_file(scratch.path, final_name, 0600, path);
            ASSERT_GE(fd, 0);
            close(fd);
            const std::string name = fs::path(path).filename().string();
            EXPECT_TRUE(made.insert(name).second) << "made twice: " << name;
            const std::string_view kind = std::string_view(final_name).substr(std::string_view(final_name).rfind('.'));
            EXPECT_EQ(is_state_temp_name(name), kind == ".state") << name;
            EXPECT_EQ(is_screenshot_temp_name(name), kind == ".png") << name;
            EXPECT_EQ(is_high_score_temp_name(name), kind == ".hi") << name;
        }
    }
}

// A save cut short leaves its temporary file; the next save, load or screenshot
// in that directory removes it.
class Interrupted : public BoardTest {
protected:
    ScratchDir scratch;
    EnvSetting state_home{"XDG_STATE_HOME", (scratch.path / "state").c_str()};
    EnvSetting home{"HOME", scratch.path.c_str()};
    EnvSetting config{"XDG_CONFIG_HOME", nullptr};
    fs::path states = scratch.path / "state" / "vexmoor";
    fs::path pictures = scratch.path / "Pictures" / "Vexmoor";

    // What a save killed half-way leaves: its temporary file, made as a save
    // makes it, a few bytes written, two minutes ago.
    fs::path left_behind(const fs::path& dir, const std::string& final_name) {
        fs::create_directories(dir);
        std::string path;
        const int fd = create_temp_file(dir, final_name, 0600, path);
        EXPECT_GE(fd, 0);
        (void)!write(fd, "VXS", 3);
        close(fd);
        age(path, 120);
        return path;
    }
};

TEST_F(Interrupted, TheNextUseOfTheDirectoryRemovesWhatASaveLeft) {
    rom_image_crc = crc32_of(rom);
    BoardSnapshot state;
    take_board_snapshot(state);

    fs::path stale = left_behind(states, "invaders-7.state");
    ASSERT_TRUE(save_state_slot("invaders", 2, state).saved);
    EXPECT_FALSE(fs::exists(stale)) << "a save of another slot removes it";
    EXPECT_EQ(names_in(states), std::set<std::string>{"invaders-2.state"});

    stale = left_behind(states, "einv-2.state");
    sweep_state_directory();  // which a load queues for the writer
    EXPECT_FALSE(fs::exists(stale)) << "the states' sweep removes it";

    stale = left_behind(pictures, "invaders-2026-12-24-153005.png");
    PictureCopy copy;
    copy_picture(copy);
    const ScreenshotResult shot = save_screenshot("invaders", copy, std::time(nullptr));
    ASSERT_TRUE(shot.saved) << shot.reason;
    EXPECT_FALSE(fs::exists(stale)) << "a screenshot removes it";
    EXPECT_EQ(names_in(pictures), std::set<std::string>{shot.file.filename().string()}) << "and leaves none of its own";

    const fs::path data = scratch.path / "data" / "vexmoor";
    stale = left_behind(data, "invaders.hi");
    ASSERT_TRUE(write_high_score(data / "invaders.hi", std::vector<uint8_t>{0x50, 0x12}).saved);
    EXPECT_FALSE(fs::exists(stale)) << "a kept high score's write removes it";
    EXPECT_EQ(names_in(data), std::set<std::string>{"invaders.hi"});
}

}  // namespace
