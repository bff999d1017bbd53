// The sound buffer set before install_sound: the values the library's ALSA driver
// reads from its configuration, with and without the player's own settings, and
// the player's configuration file left as it was.
#include "shell/startup/sound_buffer.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library_core.h"
#include "scratch_dir.h"

namespace {

// The library's configuration as a test leaves it: nothing of the player's and no override.
struct ConfigReset {
    ~ConfigReset() {
        override_config_data("", 0);
        set_config_data("", 0);
    }
};

struct Case {
    const char* player;  // the player's allegro.cfg
    int fragsize;        // then seen by the driver
    int numfrags;
};

TEST(SoundBuffer, DriverSeesOursUnlessThePlayerSetsTheirOwn) {
    start_library_core();
    const Case cases[] = {
        {"", 446, 3},
        {"[sound]\nalsa_numfrags = 4\n", 446, 4},
        {"[sound]\nalsa_fragsize = 2048\n", 2048, 3},
        {"[sound]\nalsa_fragsize = 300\nalsa_numfrags = 3\n", 300, 3},
        // The period is a time: 10.1 ms at the player's rate.
        {"[sound]\nsound_freq = 22050\n", 223, 3},
        {"[sound]\nsound_freq = 48000\n", 485, 3},
        // The same keys elsewhere are not the driver's.
        {"[other]\nalsa_fragsize = 99\nalsa_numfrags = 9\n", 446, 3},
        {"alsa_fragsize = 99\n", 446, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        ConfigReset reset;
        set_config_data(c.player, static_cast<int>(std::strlen(c.player)));
        set_sound_buffer();
        EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), c.fragsize);
        EXPECT_EQ(get_config_int("sound", "alsa_numfrags", 0), c.numfrags);
    }
}

TEST(SoundBuffer, ThePlayersFileIsNotWrittenBack) {
    start_library_core();
    ScratchDir dir;
    ConfigReset reset;
    const std::string text = "# mine\n[sound]\nalsa_numfrags = 3\n";
    write_file(dir.path / "allegro.cfg", std::vector<unsigned char>(text.begin(), text.end()));
    set_config_file((dir.path / "allegro.cfg").c_str());
    set_sound_buffer();
    EXPECT_EQ(get_config_int("sound", "alsa_fragsize", 0), 446);
    flush_config_file();
    const auto after = read_file(dir.path / "allegro.cfg");
    EXPECT_EQ(std::string(after.begin(), after.end()), text);
}

}  // namespace
