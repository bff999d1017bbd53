// Hooks for tests that link the CPU core alone: a flat 64 KiB memory, a table of
// port input values, a queue of interrupt vectors, and a log of every hook call
// in the order the core made it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cpu/cpu.h"

enum class HookKind : uint8_t { Read, Write, In, Out, Period, Patch };

struct HookCall {
    HookKind kind;
    uint16_t addr;  // address or port
    uint8_t value;  // byte read or written (0 for Period and Patch)
    friend bool operator==(const HookCall&, const HookCall&) = default;
};

std::string to_string(const HookCall& call);

// The whole register record on one line, every field in hex, so that a failed
// comparison names the field that differs.
std::string to_string(const CpuRegisters& regs);

using Log = std::vector<HookCall>;

// One entry of an expected log.
inline HookCall rd(uint16_t addr, uint8_t v) { return {HookKind::Read, addr, v}; }
inline HookCall wr(uint16_t addr, uint8_t v) { return {HookKind::Write, addr, v}; }
inline HookCall in(uint8_t port, uint8_t v) { return {HookKind::In, port, v}; }
inline HookCall out(uint8_t port, uint8_t v) { return {HookKind::Out, port, v}; }
inline HookCall period(uint16_t vector) { return {HookKind::Period, vector, 0}; }
inline HookCall patch() { return {HookKind::Patch, 0, 0}; }

// A log as one line per call, for comparisons that print readably when they fail.
std::vector<std::string> text(const Log& log);

// The reads that fetch an instruction's bytes from `at` on.
Log fetched(uint16_t at, const std::vector<uint8_t>& bytes);

// Log a followed by log b.
Log operator+(Log a, const Log& b);

// What the core told and showed period_hook at one call.
struct PeriodCall {
    uint8_t requests;    // period_requests
    uint64_t count;      // cpu_instruction_count()
    int32_t countdown;   // instr_countdown
};

struct TestMachine {
    std::array<uint8_t, 0x10000> mem{};
    std::array<uint8_t, 0x100> port_value{};  // what port_in returns for each port
    std::vector<uint8_t> port_in_queue;       // when non-empty, port_in pops from here first
    std::deque<uint16_t> vectors;             // period_hook pops from here; 0xFFFF when empty
    Log log;
    bool logging = true;
    int patch_calls = 0;
    std::vector<PeriodCall> periods;     // every call of period_hook, in order
    std::vector<uint64_t> in_counts;     // cpu_instruction_count() at every port_in
    void (*at_period)() = nullptr;       // run inside period_hook, after it is recorded
};

extern TestMachine machine;

// Clears memory, ports, vectors and the log, restores the run-loop settings to the
// program's values, and puts `regs` through cpu_reset.
void reset_machine(CpuRegisters& regs);

// The 8-bit register of operand code 0-7 (B C D E H L - A). Code 6 names the byte
// at HL, which is not in the record; it and 7 both give A, so callers test for 6.
uint8_t& reg8(CpuRegisters& r, int code);

// reset_machine, then every register field distinct and non-zero (interrupts on,
// mode 2) and PC on `pc`, so that a stray write to any field shows.
CpuRegisters busy_state(uint16_t pc);

// Copies bytes into memory from addr on.
void load(uint16_t addr, const std::vector<uint8_t>& bytes);

// cpu_start with `regs`, then `count` calls of cpu_step. Returns false if a step
// ended the run early.
bool run_steps(const CpuRegisters& regs, int count);
