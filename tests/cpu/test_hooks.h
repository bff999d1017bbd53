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

struct TestMachine {
    std::array<uint8_t, 0x10000> mem{};
    std::array<uint8_t, 0x100> port_value{};  // what port_in returns for each port
    std::vector<uint8_t> port_in_queue;       // when non-empty, port_in pops from here first
    std::deque<uint16_t> vectors;             // period_hook pops from here; 0xFFFF when empty
    std::vector<HookCall> log;
    bool logging = true;
    int patch_calls = 0;
};

extern TestMachine machine;

// Clears memory, ports, vectors and the log, restores the run-loop settings to the
// program's values, and puts `regs` through cpu_reset.
void reset_machine(CpuRegisters& regs);

// Copies bytes into memory from addr on.
void load(uint16_t addr, std::initializer_list<uint8_t> bytes);

// cpu_start with `regs`, then `count` calls of cpu_step. Returns false if a step
// ended the run early.
bool run_steps(const CpuRegisters& regs, int count);
