// Sound effects switched by the bits of output ports 3 (bank A) and 5 (bank B).
//
// A bit rising from 0 to 1 starts its sample from sample_bank; for some bits a fall
// stops it again. The edges are taken against the last value written to the port,
// and only while sound_enabled is set: with sound off nothing happens at all, the
// edge memory included.
//
// The library calls go through two plain function pointers, so a test can record
// every start and stop while the program plays through Allegro.
#pragma once

#include <array>
#include <cstdint>

struct SAMPLE;

// One effect: which bit of its port, which object of sample_bank, how it plays.
struct SoundTrigger {
    uint8_t bit;
    uint8_t sample;
    uint8_t volume;  // 0-255
    bool loop;       // plays until stopped
    bool stops;      // a falling bit stops the sample
};

inline constexpr int sound_pan = 128;    // centre
inline constexpr int sound_freq = 1000;  // the sample's own rate

inline constexpr std::array<SoundTrigger, 4> bank_a_triggers{{
    {0, 0, 128, true, true},    // the looping background effect
    {1, 1, 100, false, true},
    {2, 2, 128, false, true},
    {3, 3, 100, false, true},
}};

// Bits 0-3 are one-shot effects that may overlap; bit 4 is stopped when it falls.
inline constexpr std::array<SoundTrigger, 5> bank_b_triggers{{
    {0, 4, 255, false, false},
    {1, 5, 255, false, false},
    {2, 6, 255, false, false},
    {3, 7, 255, false, false},
    {4, 8, 128, false, true},
}};

// The last values written to ports 3 and 5 while sound was on; 0 at start.
extern uint8_t last_port3;
extern uint8_t last_port5;

// While set, the edges are followed as always, edge memories included, but no
// sample starts or stops: frames that are run and never heard (hidden_frames.h).
extern bool sound_muted;

// Writes of value to port 3 and port 5.
void sound_bank_a(uint8_t value);
void sound_bank_b(uint8_t value);

// Across a load or a rewind, on the emulation thread between two instructions (at
// a tick, in host_work): every effect stops before the board is put back, and
// once the edge memories have come from the state, each looping effect whose bit is
// set there starts again, as it would be sounding on a board that had been there
// all along. One-shot effects are not started again: their start lies in the past.
// Nothing happens with sound off.
void stop_all_effects();
void restart_held_loops();

// The library seam: play_sample(spl, volume, pan, freq, loop) and stop_sample(spl).
using sample_start_fn = void (*)(SAMPLE* spl, int volume, int pan, int freq, int loop);
using sample_stop_fn = void (*)(SAMPLE* spl);
extern sample_start_fn sound_start;
extern sample_stop_fn sound_stop;

// Told of every start and stop the triggers make, after the library's call: the
// sample's index in sample_bank, and for a start its volume and loop flag. The
// video of a replay mixes its own sound from these. nullptr (the default): none.
using sound_observer_fn = void (*)(uint8_t sample, bool start, uint8_t volume, bool loop);
extern sound_observer_fn sound_observer;

// The defaults of the seam: Allegro's play_sample and stop_sample.
void library_start_sample(SAMPLE* spl, int volume, int pan, int freq, int loop);
void library_stop_sample(SAMPLE* spl);
