// A fresh board for every test: buffers allocated (ROM filled with a pattern, RAM
// cleared), every key and control up, the picture black, all board state at its start values and
// the sound seam recording instead of playing.
#pragma once

#include <allegro.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <thread>
#include <vector>

#include "board/board_hooks.h"
#include "board/controls.h"

struct SoundCall {
    bool start;  // false: a stop
    SAMPLE* sample;
    int volume, pan, freq, loop;  // 0 for a stop
    friend bool operator==(const SoundCall&, const SoundCall&) = default;
};
void PrintTo(const SoundCall& call, std::ostream* out);

// Every start and stop the triggers made, in order.
extern std::vector<SoundCall> sound_calls;

// Bytes of a test program written into an image from `addr` on.
inline void put(std::vector<uint8_t>& rom, uint16_t addr, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) rom[addr++] = b;
}

// A recognisable ROM byte for each address.
constexpr uint8_t rom_pattern(uint32_t addr) {
    return static_cast<uint8_t>((addr * 7 + (addr >> 8)) ^ 0x5A);
}

// Nine stand-in samples and the datafile table that points at them.
extern SAMPLE fake_samples[9];
SAMPLE* fake_sample(int index);

// A key press or release as the library reports it to the program's keyboard
// callback, which turns it into the board's controls.
void press_key(int scancode);
void release_key(int scancode);

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void release_all_keys();

    std::vector<uint8_t> rom;
    std::vector<uint8_t> ram;
};

// Runs period_hook on a thread of its own, so the test can press keys meanwhile.
struct HookThread {
    std::atomic<bool> returned{false};
    uint16_t vector = 0;
    std::thread thread{[this] {
        vector = period_hook();
        returned = true;
    }};

    bool wait_return(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!returned && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return returned;
    }
    ~HookThread() {
        // A hook still waiting would hang the test: give it every way out. The test
        // has already failed on the wait that timed out.
        if (!returned) {
            close_requested = true;
            release_key(KEY_F1);
            press_key(KEY_F2);
        }
        thread.join();
    }
};
