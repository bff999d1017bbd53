/*
 * Board hooks over one flat memory, each logging its call in seam.log. With publish on, a page's
 * first access through a hook may also enter its pointer in memory_pages, so later accesses can
 * bypass the hooks and leave no log entry.
 */
#include "seam_machine.h"

SeamMachine seam;

namespace {

std::array<uint8_t, memory_page_size> lost_writes;

// Clears the offset bits, as a table entry points to the first byte of its page.
uint8_t* page_start(uint16_t addr) { return &seam.mem[addr & ~(memory_page_size - 1)]; }

}  // namespace

void reset_seam() {
    seam = SeamMachine{};
    instr_period = 10000;
    period_raises_interrupt = false;
    trap_bad_opcodes = false;
    tick_budget_periods = 0;
    interrupt_pending.store(0);
}

uint8_t mem_read(uint16_t addr) {
    seam.log.push_back({SeamCall::read, addr, seam.mem[addr]});
    if (seam.publish && page_of(addr) != Page::hooks)
        memory_pages.read[addr >> memory_page_bits] = page_start(addr);
    return seam.mem[addr];
}

void mem_write(uint16_t addr, uint8_t value) {
    seam.log.push_back({SeamCall::write, addr, value});
    const Page kind = page_of(addr);
    if (seam.publish && kind == Page::plain) memory_pages.write[addr >> memory_page_bits] = page_start(addr);
    // All ROM pages share this one scratch page, so writes in place leave seam.mem unchanged.
    if (seam.publish && kind == Page::rom) memory_pages.write[addr >> memory_page_bits] = lost_writes.data();
    if (kind != Page::rom) seam.mem[addr] = value;
}

uint8_t port_in(uint8_t port) {
    seam.log.push_back({SeamCall::in, port, seam.port_value[port]});
    return seam.port_value[port];
}

void port_out(uint8_t port, uint8_t value) {
    seam.log.push_back({SeamCall::out, port, value});
    seam.on_out(port, value);
}

uint16_t period_hook() {
    // Runs before the logging because the vector it returns is logged, in the addr field.
    const uint16_t vector = seam.on_period();
    seam.log.push_back({SeamCall::period, vector, 0});
    return vector;
}

void patch_hook(CpuRegisters& regs) {
    seam.log.push_back({SeamCall::patch, 0, 0});
    seam.on_patch(regs);
}
