// The board's side of the CPU seam, and the board state the shell sets up.
//
// What it offers
//   The six hooks, the CPU core's only way out to the machine around it (each
//   declared below with what it is called for); memory_pages, through which the
//   core reads and writes plain memory in place, without a call; timer_tick,
//   host_tick and request_stop, the host's ways in; and the board state the shell
//   fills before the run (rom_image, work_ram, the host settings, sample_bank).
//   The CPU library defines no hook: the board library defines them for the
//   program, and each test or tool that links the CPU alone defines its own.
//
// Who calls it, on which thread
//   The CPU core calls the hooks on the emulation thread only; period_hook and
//   patch_hook see the exact state (cpu.h says what the other four may not see).
//   host_tick runs there too, from period_hook. The shell allocates and fills the
//   board state before the run and frees it after. timer_tick comes from the tick
//   source's thread, request_stop from any thread but a signal handler; both
//   touch only atomics. The controls (controls.h) and the host's looks
//   (interrupt_pacing.h) are the other data shared with other threads.
#pragma once

#include <atomic>
#include <cstdint>

struct CpuRegisters;
struct DATAFILE;

// Every opcode fetch, operand and memory access of a page not published, one byte
// a call.
uint8_t mem_read(uint16_t addr);
void mem_write(uint16_t addr, uint8_t value);
// IN and OUT, with the 8-bit port number alone.
uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);
// Called when an interrupt is pending; returns the vector: 0xFFFF none, 0x0066 an
// NMI, anything else a maskable interrupt's. live_regs is exact here, and a state
// put back here is the one the run goes on with.
uint16_t period_hook();
inline constexpr uint16_t no_interrupt_vector = 0xFFFF;
// Called by ED FE with live_regs; does nothing on this board.
void patch_hook(CpuRegisters& regs);

// The address space in 64 pages of 1 KiB, and for each page where its bytes lie in
// host memory: one table for reads, one for writes. A page with an entry is read
// (or written) there directly; a page without one goes through mem_read (or
// mem_write), byte by byte. So a page whose accesses do more than move a byte
// (video RAM's writes, which draw) stays without an entry, and a machine that
// publishes nothing sees every access in its hooks.
// The CPU library holds the table and empties it at cpu_start, so that it never
// outlives the buffers of an earlier run. mem_read or mem_write may publish the
// page they were just called for (the board's do so on their first call for each
// page); a pointer published for a page stays valid until the run ends or the
// table is emptied again (memory_pages = {}), as a board that moves its buffers
// during a run must do.
inline constexpr unsigned memory_page_bits = 10;
inline constexpr unsigned memory_page_size = 1u << memory_page_bits;
inline constexpr unsigned memory_page_count = 0x10000u >> memory_page_bits;

// One direction of the table. A board publishes a page as the host address of its
// byte 0 (pages.read[n] = start) and withdraws it with nullptr; reading an entry
// gives that address back. What the table holds is that address less the page's
// own start address, so that the byte of address a lies at biased(a) + a: the
// core's every access is one load of the entry and one of the byte, with no
// masking of the address.
// 0 stands for a page not published. (A page whose host memory began at the
// address of its own start, below 64 KiB where the host maps nothing, would read
// as not published and merely go through the hooks.)
template <typename Byte>
struct PageTable {
    uintptr_t biased_starts[memory_page_count];

    struct Entry {
        PageTable& table;
        unsigned page;
        Entry& operator=(Byte* start) {
            table.biased_starts[page] =
                start ? reinterpret_cast<uintptr_t>(start) - (uintptr_t{page} << memory_page_bits) : 0;
            return *this;
        }
        Entry& operator=(const Entry& other) { return *this = static_cast<Byte*>(other); }
        operator Byte*() const { return table.start(page); }
    };

    Entry operator[](unsigned page) { return {*this, page}; }
    Byte* operator[](unsigned page) const { return start(page); }

    Byte* start(unsigned page) const {
        const uintptr_t b = biased_starts[page];
        return b ? reinterpret_cast<Byte*>(b + (uintptr_t{page} << memory_page_bits)) : nullptr;
    }
    // The page's entry for address a, 0 when it is not published.
    uintptr_t biased(uintptr_t a) const { return biased_starts[a >> memory_page_bits]; }
    // The host byte of address a on the page of entry b (b != 0).
    static Byte* byte_at(uintptr_t b, uintptr_t a) { return reinterpret_cast<Byte*>(b + a); }
    // The host byte of address a, or nullptr when its page is not published.
    Byte* at(uint16_t a) const {
        const uintptr_t b = biased(a);
        return b ? byte_at(b, a) : nullptr;
    }
};

struct MemoryPages {
    PageTable<const uint8_t> read;  // where each page is read, or nullptr
    PageTable<uint8_t> write;       // where each page is written, or nullptr
};

extern MemoryPages memory_pages;

// The board's tick, board_ticks_per_second times a second from the host's tick
// source (interrupt_pacing.h): raises interrupt_pending, nothing else.
void timer_tick();

inline constexpr uint32_t rom_image_size = 0x5000;  // indexed by address
inline constexpr uint32_t work_ram_size = 0x2000;   // indexed by address - 0x2000

extern uint8_t* rom_image;      // 0x0000-0x1FFF and 0x4000-0x4FFF are mapped
extern uint32_t rom_image_crc;  // CRC-32 of all of rom_image once loaded: names it in saved states
extern uint8_t* work_ram;       // 0x2000-0x3FFF; video RAM from 0x2400
extern uint8_t game_variant;    // 0..4: which ROM set runs
extern uint8_t sound_enabled;   // sound triggers act only while set
extern uint8_t dip_switches;    // the switch bits of input port 2 (input_ports.h)
extern DATAFILE* sample_bank;   // objects 0-8 are the effects' samples

// The host's work, on the emulation thread: period_hook calls it first at every
// call, and the pause on every look at the resume control. It says whether this
// call of period_hook is a tick of the board (true) or only a look of the host
// (false: the host raised interrupt_pending for work of its own, and period_hook
// then hands out no interrupt). The program polls its gamepad, acts on its keys and
// hands the picture's changes to its presenting thread here; by default it does
// nothing and every call is a tick. While hidden frames run (hidden_frames.h) theirs
// stands in for the host's, which then sees none of their ticks.
using host_tick_fn = bool (*)();
extern host_tick_fn host_tick;

// Set by request_stop. The next call of period_hook, at the next tick or look,
// ends a pause and stops the run.
extern std::atomic<bool> close_requested;

// Asks the run to end: sets close_requested and wakes the run loop with a look of
// the host (request_host_look, interrupt_pacing.h: interrupt_pending raised and
// notified, no interrupt for the game), so that period_hook comes at once even
// where no tick would come, and every wait on interrupt_pending ends. Called by
// the window's close button (on the library's thread), the presenter when no
// screen mode can be set, the signal thread, a lost display's ending and the
// pause at quit.
void request_stop();
