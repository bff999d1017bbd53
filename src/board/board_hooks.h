// The board's side of the CPU seam: the six hooks, the memory pages they publish,
// and the board state the shell fills before the run.
//
// The CPU core calls the hooks on the emulation thread and knows nothing else of the
// machine: every access to a page not published, every IN and OUT, ED FE, and
// period_hook whenever a request is pending (cpu.h). The board library defines them
// for the program; a test or tool that links the CPU alone defines its own. The host
// comes in through three doors: timer_tick (the tick source's thread), request_stop
// (any thread) and host_work, which period_hook runs first, on the emulation thread.
// The shell allocates and fills the board state before the run and frees it after.
//
//     uint16_t period_hook() {  // the board's (interrupt_pacing.cpp), in short
//         const bool tick = host_work(period_requests);
//         if (close_requested) cpu_running = false;
//         return tick ? next_vector() : no_interrupt_vector;
//     }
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
// Called when a request is pending (period_requests says which); returns the vector:
// 0xFFFF none, 0x0066 an NMI, anything else a maskable interrupt's. live_regs is
// exact here, and a state put back here is the one the run goes on with.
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
// source (interrupt_pacing.h): raise_pending(pending_tick), nothing else.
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

// The host's work, on the emulation thread: period_hook runs it first, with the
// requests the call answers, and the pause at each of its looks at the resume
// control. It says whether the call is a tick of the board (true: period_hook hands
// out the next vector) or the host's own (false: no interrupt). The program acts on
// its keys and hands the picture to its presenting thread here; by default it does
// nothing and a call is a tick when it answers one. While hidden frames run
// (hidden_frames.h) theirs stands in for the host's.
using host_work_fn = bool (*)(uint8_t requests);
extern host_work_fn host_work;
bool tick_requested(uint8_t requests);  // the default: requests & pending_tick

// Set by request_stop. The next call of period_hook ends a pause and stops the run.
extern std::atomic<bool> close_requested;

// Asks the run to end, from any thread but a signal handler: sets close_requested
// and raises pending_stop, so that period_hook comes at once even where no tick
// would come, and every wait for a request ends. No interrupt for the game.
void request_stop();
