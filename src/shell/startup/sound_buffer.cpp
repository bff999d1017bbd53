/*
 * Builds configuration text from the keys the player left unset and passes it to Allegro as an
 * override, which would outrank the player's own values.
 */
#include "shell/startup/sound_buffer.h"

#include <allegro.h>

#include <cmath>
#include <string>

namespace {

bool player_sets(const char* key) { return get_config_string("sound", key, nullptr) != nullptr; }

}  // namespace

void set_sound_buffer() {
    std::string settings = "[sound]\n";
    if (!player_sets("alsa_fragsize")) {
        int rate = get_config_int("sound", "sound_freq", -1);
        if (rate <= 0) rate = library_sound_rate;
        // Rounded up: at 44100 Hz, 445.41 frames become 446, so the period never falls below 10.1
        // ms.
        const long frames = std::lround(std::ceil(rate * sound_period_ms / 1000.0));
        settings += "alsa_fragsize = " + std::to_string(frames) + "\n";
    }
    if (!player_sets("alsa_numfrags")) settings += "alsa_numfrags = " + std::to_string(sound_periods) + "\n";
    override_config_data(settings.data(), static_cast<int>(settings.size()));
}
