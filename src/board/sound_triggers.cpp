// Sound triggers: rising bits start samples, some falling bits stop them.
#include "board/sound_triggers.h"

#include <allegro.h>

#include <span>

#include "board/board_hooks.h"

uint8_t last_port3 = 0;
uint8_t last_port5 = 0;
bool sound_muted = false;

sample_start_fn sound_start = library_start_sample;
sample_stop_fn sound_stop = library_stop_sample;
sound_observer_fn sound_observer = nullptr;

void library_start_sample(SAMPLE* spl, int volume, int pan, int freq, int loop) {
    if (spl != nullptr) play_sample(spl, volume, pan, freq, loop);  // no free voice: silent
}

void library_stop_sample(SAMPLE* spl) {
    if (spl != nullptr) stop_sample(spl);  // stops every voice playing it
}

namespace {

SAMPLE* bank_sample(uint8_t index) {
    if (sample_bank == nullptr) return nullptr;
    return static_cast<SAMPLE*>(sample_bank[index].dat);
}

// A start never cuts off an earlier playback of the same sample, so a one-shot
// effect retriggered quickly sounds twice over.
void apply_edges(std::span<const SoundTrigger> triggers, uint8_t last, uint8_t value) {
    if (sound_muted) return;
    const uint8_t rising = value & ~last;
    const uint8_t falling = last & ~value;
    for (const SoundTrigger& t : triggers) {
        const uint8_t mask = static_cast<uint8_t>(1u << t.bit);
        if (rising & mask) {
            sound_start(bank_sample(t.sample), t.volume, sound_pan, sound_freq, t.loop ? 1 : 0);
            if (sound_observer) sound_observer(t.sample, true, t.volume, t.loop);
        }
        if (t.stops && (falling & mask)) {
            sound_stop(bank_sample(t.sample));
            if (sound_observer) sound_observer(t.sample, false, 0, false);
        }
    }
}

}  // namespace

void sound_bank_a(uint8_t value) {
    if (!sound_enabled) return;
    apply_edges(bank_a_triggers, last_port3, value);
    last_port3 = value;
}

void sound_bank_b(uint8_t value) {
    if (!sound_enabled) return;
    apply_edges(bank_b_triggers, last_port5, value);
    last_port5 = value;
}

void stop_all_effects() {
    if (!sound_enabled) return;
    for (const SoundTrigger& t : bank_a_triggers) sound_stop(bank_sample(t.sample));
    for (const SoundTrigger& t : bank_b_triggers) sound_stop(bank_sample(t.sample));
}

void restart_held_loops() {
    if (!sound_enabled) return;
    // As if each bit set in the edge memory had just risen from 0, looping ones only.
    const auto restart = [](std::span<const SoundTrigger> triggers, uint8_t held) {
        for (const SoundTrigger& t : triggers)
            if (t.loop && (held >> t.bit & 1)) sound_start(bank_sample(t.sample), t.volume, sound_pan, sound_freq, 1);
    };
    restart(bank_a_triggers, last_port3);
    restart(bank_b_triggers, last_port5);
}
