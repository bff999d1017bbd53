// Where the run is, counted in instructions since cpu_start: inside the core only.
//
// The run loop counts one local down to its next stop (HotRegs::countdown), which is
// the period's end or, when sooner, the count at which the host asked to be called
// (cpu_call_host_at). The places themselves are absolute counts, kept here; the
// loop's locals are turned into them whenever they are stored (hot_regs.h), so
// counted is exact in every hook, and instr_countdown (the instructions left in the
// period) is derived from them, never the other way round: a call the host asks for
// never moves the period's end.
#pragma once

#include <cstdint>

struct RunPlace {
    uint64_t counted = 0;         // instructions counted since cpu_start, as of the last store
    uint64_t period_end = 0;      // the count at which the period expires
    uint64_t host_call = 0;       // the count at which the host is to be called; 0 for none
    uint64_t next_stop = 0;       // the sooner of period_end and host_call
    int32_t stop_to_period = 0;   // period_end - next_stop: the period's instructions past the stop
};

inline RunPlace run_place;
