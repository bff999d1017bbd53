#include "test_hooks.h"

#include <cstdio>

#include "board/board_hooks.h"

TestMachine machine;

std::string to_string(const HookCall& call) {
    static const char* const names[] = {"read", "write", "in", "out", "period", "patch"};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %04X %02X", names[static_cast<int>(call.kind)], call.addr,
                  call.value);
    return buf;
}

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
    if (!machine.port_in_queue.empty()) {
        v = machine.port_in_queue.front();
        machine.port_in_queue.erase(machine.port_in_queue.begin());
    }
    record(HookKind::In, port, v);
    return v;
}

void port_out(uint8_t port, uint8_t value) { record(HookKind::Out, port, value); }

uint16_t period_hook() {
    uint16_t v = 0xFFFF;
    if (!machine.vectors.empty()) {
        v = machine.vectors.front();
        machine.vectors.pop_front();
    }
    record(HookKind::Period, v, 0);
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
    instr_period = 10000;
    period_raises_interrupt = false;
    trap_bad_opcodes = false;
    interrupt_pending.store(0);
    cpu_reset(regs);
}

void load(uint16_t addr, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) machine.mem[addr++] = b;
}

bool run_steps(const CpuRegisters& regs, int count) {
    cpu_start(regs);
    for (int i = 0; i < count; ++i)
        if (!cpu_step()) return false;
    return true;
}
