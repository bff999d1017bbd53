#include "flat_machine.h"

#include "board/board_hooks.h"
#include "cpu/cpu.h"

FlatMachine flat;

// Every page is plain memory: the first access to a page publishes it, and the
// core goes there directly from then on. (Built against a core from before the
// memory pages, the hooks answer every access.)
#ifndef CPU_BENCH_HOOKS_ONLY
static void publish(uint16_t addr) {
    const unsigned page = addr >> memory_page_bits;
    memory_pages.read[page] = memory_pages.write[page] = &flat.mem[page << memory_page_bits];
}
#else
static void publish(uint16_t) {}
#endif

uint8_t mem_read(uint16_t addr) {
    publish(addr);
    return flat.mem[addr];
}

void mem_write(uint16_t addr, uint8_t value) {
    publish(addr);
    flat.mem[addr] = value;
}

uint8_t port_in(uint8_t port) {
    if (port != 1) return 0;
    if (++flat.port1_reads == flat.stop_after_reads) cpu_running = false;
    return 0x08;
}

void port_out(uint8_t, uint8_t) {}

uint16_t period_hook() { return (flat.vectors_handed_out++ & 1) ? 0x0010 : 0x0008; }

void patch_hook(CpuRegisters&) {}
