/*
 * Sets the board's global state to known values before each test and detaches it afterwards. SetUp
 * points the board at the fixture's own ROM and RAM vectors and swaps the sound hooks for
 * recorders, so triggered sounds collect in sound_calls. Simulated keys enter through
 * keyboard_event.
 */
#include "board_fixture.h"

#include <array>

#include "board/board_hooks.h"
#include "board/controls.h"
#include "board/input_ports.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "board/sound_triggers.h"
#include "cpu/cpu.h"
#include "shell/input/keyboard_input.h"

std::vector<SoundCall> sound_calls;
SAMPLE fake_samples[9];

namespace {

std::array<DATAFILE, 10> fake_bank{};

void record_start(SAMPLE* spl, int volume, int pan, int freq, int loop) {
    sound_calls.push_back({true, spl, volume, pan, freq, loop});
}

void record_stop(SAMPLE* spl) { sound_calls.push_back({false, spl, 0, 0, 0, 0}); }

}  // namespace

SAMPLE* fake_sample(int index) { return &fake_samples[index]; }

void PrintTo(const SoundCall& call, std::ostream* out) {
    // The index is a pointer difference, so it is meaningful only for samples inside fake_samples:
    // &fake_samples[3] prints as 3.
    const long index = call.sample - fake_samples;
    if (call.start) {
        *out << "start(sample " << index << ", vol " << call.volume << ", pan " << call.pan << ", freq " << call.freq
             << ", loop " << call.loop << ")";
    } else {
        *out << "stop(sample " << index << ")";
    }
}

void press_key(int scancode) { keyboard_event(scancode); }
// Bit 7 marks a release, so 0x3B goes in as 0xBB.
void release_key(int scancode) { keyboard_event(scancode | 0x80); }

void BoardTest::release_all_keys() {
    for (int k = 1; k < KEY_MAX; ++k) release_key(k);
    release_all_controls();
}

void BoardTest::SetUp() {
    rom.resize(rom_image_size);
    for (uint32_t a = 0; a < rom_image_size; ++a) rom[a] = rom_pattern(a);
    ram.assign(work_ram_size, 0);
    // The board keeps raw pointers into these vectors, so a test must not make them reallocate.
    rom_image = rom.data();
    work_ram = ram.data();
    clear_picture();
    release_all_keys();

    game_variant = 0;
    sound_enabled = 1;
    dip_switches = 0;
    for (int i = 0; i < 9; ++i) {
        fake_bank[i].dat = &fake_samples[i];
        fake_bank[i].type = DAT_SAMPLE;
    }
    // Allegro datafiles end with a DAT_END entry, hence ten slots for nine samples.
    fake_bank[9].type = DAT_END;
    sample_bank = fake_bank.data();
    last_port3 = last_port5 = 0;
    sound_calls.clear();
    sound_start = record_start;
    sound_stop = record_stop;
    sound_observer = nullptr;
    input_port_seam = nullptr;

    shift_amount = shift_hi = shift_lo = 0;
    vector_toggle = 0;
    close_requested = false;
    cpu_running = true;
    interrupt_pending = 0;
    // A test that calls period_hook itself stands in for the run loop taking a tick.
    period_requests = pending_tick;
    host_work = tick_requested;
}

void BoardTest::TearDown() {
    release_all_keys();
    // Some tests install their own host_work; this keeps it from outliving them.
    host_work = tick_requested;
    sound_start = library_start_sample;
    sound_stop = library_stop_sample;
    sound_observer = nullptr;
    input_port_seam = nullptr;
    sample_bank = nullptr;
    // The vectors die with the fixture, so no pointer to them may remain.
    rom_image = nullptr;
    work_ram = nullptr;
}
