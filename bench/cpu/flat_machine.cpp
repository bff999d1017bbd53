#include "flat_machine.h"

#include "board/board_hooks.h"
#include "cpu/cpu.h"

FlatMachine flat;

uint8_t mem_read(uint16_t addr) { return flat.mem[addr]; }

void mem_write(uint16_t addr, uint8_t value) { flat.mem[addr] = value; }

uint8_t port_in(uint8_t port) {
    if (port != 1) return 0;
    if (++flat.port1_reads == flat.stop_after_reads) cpu_running = false;
    return 0x08;
}

void port_out(uint8_t, uint8_t) {}

uint16_t period_hook() { return (flat.vectors_handed_out++ & 1) ? 0x0010 : 0x0008; }

void patch_hook(CpuRegisters&) {}
