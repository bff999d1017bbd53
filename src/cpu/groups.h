// What the opcode groups of the core offer one another. Every handler takes no
// arguments and returns nothing; it works on live_regs and the run-loop globals.
#pragma once

#include <array>

using Handler = void (*)();

// The run loop's dispatch table: one handler per unprefixed opcode; the entries
// for 0xCB, 0xDD, 0xED and 0xFD are the group interpreters below.
extern const std::array<Handler, 256> base_table;

// Group interpreters, entered with PC still on the prefix: each reads its further
// bytes and steps PC past the whole instruction itself.
void cb_group();    // CB: shifts, rotates, BIT, RES, SET
void ed_group();    // ED: extended group
void dd_group();    // DD: index group with IX
void fd_group();    // FD: index group with IY
void ddcb_group();  // DD CB: indexed bit group with IX
void fdcb_group();  // FD CB: indexed bit group with IY

// Offered by the run loop to HALT: sleeps until the next tick when the run loop
// idles (tick_budget_periods set) and the run goes on; returns at once otherwise.
void idle_until_tick();
