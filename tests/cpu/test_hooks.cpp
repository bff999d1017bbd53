/*
 * Implements the hooks the CPU core calls for memory, ports, periods and patches, backed by one
 * global machine that the tests fill beforehand and inspect afterwards. Each hook does its work on
 * that machine and then passes the call to a shared recorder, so the log keeps the core's order. A
 * test resets the machine first, loads bytes and queues inputs, runs steps, then compares the log
 * with one built from the helpers here.
 */
#include "test_hooks.h"

#include <cstdio>

#include "board/board_hooks.h"

TestMachine machine;

std::string to_string(const HookCall& call) {
    // Indexed by the numeric value of HookKind, so the order must match the enum.
    static const char* const names[] = {"read", "write", "in", "out", "period", "patch"};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %04X %02X", names[static_cast<int>(call.kind)], call.addr,
                  call.value);
    return buf;
}

std::string to_string(const CpuRegisters& r) {
    char buf[192];
    std::snprintf(buf, sizeof buf,
                  "AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X PC=%04X SP=%04X "
                  "AF'=%04X BC'=%04X DE'=%04X HL'=%04X IFF=%02X I=%02X",
                  r.AF.word(), r.BC.word(), r.DE.word(), r.HL.word(), r.IX.word(), r.IY.word(),
                  r.PC.word(), r.SP.word(), r.AF_alt.word(), r.BC_alt.word(), r.DE_alt.word(),
                  r.HL_alt.word(), r.IFF, r.I);
    return buf;
}

std::vector<std::string> text(const Log& log) {
    std::vector<std::string> lines;
    for (const HookCall& c : log) lines.push_back(to_string(c));
    return lines;
}

Log fetched(uint16_t at, const std::vector<uint8_t>& bytes) {
    Log log;
    // The address is 16 bits wide and wraps, so bytes fetched from FFFF on continue at 0000.
    for (uint8_t b : bytes) log.push_back(rd(at++, b));
    return log;
}

Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Turning logging off silences only the log; patch_calls, periods and in_counts still grow.
static void record(HookKind kind, uint16_t addr, uint8_t value) {
    if (machine.logging) machine.log.push_back({kind, addr, value});
}

uint8_t mem_read(uint16_t addr) {
    uint8_t v = machine.mem[addr];
    record(HookKind::Read, addr, v);
    return v;
}

void mem_write(uint16_t addr, uint8_t value) {
    machine.mem[addr] = value;
    record(HookKind::Write, addr, value);
}

uint8_t port_in(uint8_t port) {
    uint8_t v = machine.port_value[port];
    // The queue is shared by all ports: whichever port is read next takes the front value, and
    // port_value counts only once the queue is empty.
    if (!machine.port_in_queue.empty()) {
        v = machine.port_in_queue.front();
        machine.port_in_queue.erase(machine.port_in_queue.begin());
    }
    record(HookKind::In, port, v);
    machine.in_counts.push_back(cpu_instruction_count());
    return v;
}

void port_out(uint8_t port, uint8_t value) { record(HookKind::Out, port, value); }

uint16_t period_hook() {
    uint16_t v = 0xFFFF;
    if (!machine.vectors.empty()) {
        v = machine.vectors.front();
        machine.vectors.pop_front();
    }
    // The vector goes in the address field, the only one 16 bits wide; with no vector queued the
    // entry prints as "period FFFF 00".
    record(HookKind::Period, v, 0);
    // The snapshot is taken before at_period runs, so it shows the core's values before the
    // callback changes them. A vector the callback queues is served at the next call, since v is
    // already chosen.
    machine.periods.push_back({period_requests, cpu_instruction_count(), instr_countdown});
    if (machine.at_period) machine.at_period();
    return v;
}

void patch_hook(CpuRegisters&) {
    ++machine.patch_calls;
    record(HookKind::Patch, 0, 0);
}

void reset_machine(CpuRegisters& regs) {
    machine.mem.fill(0);
    machine.port_value.fill(0);
    machine.port_in_queue.clear();
    machine.vectors.clear();
    machine.log.clear();
    machine.logging = true;
    machine.patch_calls = 0;
    machine.periods.clear();
    machine.in_counts.clear();
    machine.at_period = nullptr;
    instr_period = 10000;
    period_raises_interrupt = false;
    trap_bad_opcodes = false;
    tick_budget_periods = 0;
    interrupt_pending.store(0);
    cpu_reset(regs);
}

uint8_t& reg8(CpuRegisters& r, int code) {
    switch (code) {
        case 0: return r.BC.hi;
        case 1: return r.BC.lo;
        case 2: return r.DE.hi;
        case 3: return r.DE.lo;
        case 4: return r.HL.hi;
        case 5: return r.HL.lo;
        default: return r.AF.hi;
    }
}

CpuRegisters busy_state(uint16_t pc) {
    CpuRegisters r;
    // Must come before the assignments below, because it passes r through cpu_reset.
    reset_machine(r);
    r.AF.set(0x1357);
    r.BC.set(0x2468);
    r.DE.set(0x369C);
    r.HL.set(0x48AD);
    r.IX.set(0x5B1E);
    r.IY.set(0x6C2F);
    r.PC.set(pc);
    r.SP.set(0xE000);
    r.AF_alt.set(0x7A31);
    r.BC_alt.set(0x8B42);
    r.DE_alt.set(0x9C53);
    r.HL_alt.set(0xAD64);
    r.IFF = IFF1 | IM2 | IFF2;
    r.I = 0x5E;
    return r;
}

void load(uint16_t addr, const std::vector<uint8_t>& bytes) {
    // Writes the array directly rather than through mem_write, so loading leaves no log entries.
    for (uint8_t b : bytes) machine.mem[addr++] = b;
}

bool run_steps(const CpuRegisters& regs, int count) {
    cpu_start(regs);
    for (int i = 0; i < count; ++i)
        if (!cpu_step()) return false;
    return true;
}
