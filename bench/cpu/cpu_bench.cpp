// Emulated instructions per second of the Z80 core, through cpu_run, over the flat
// machine of flat_machine.cpp:
//   GameMix       a loop of game-like code (moving objects through IX+d, a DAA
//                 score, a video column through HL with CB shifts and bit tests,
//                 an input read, CALL/RET and PUSH/POP)
//   Ldir4K        LDIR over 4 KiB, again and again
//   GameMixTimer  GameMix with a thread raising an interrupt 120 times a second,
//                 as the host's tick source does, taken by an EI; RET handler at 0x08
//                 and 0x10
//   FlagMix       a loop heavy on the flag rules, as exercisers and game arithmetic
//                 are: the 8-bit ALU on registers, (HL) and immediates, DAA, the
//                 accumulator rotates and the CB shifts, 16-bit ADD/ADC/SBC, BIT on
//                 (HL) and (IX+d), and the block compares CPIR and CPD
// The run stops through input port 1 after a set number of loop passes; the
// instruction count of that run is found once beforehand by single-stepping the
// same program with cpu_step.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cpu/cpu.h"
#include "flat_machine.h"

namespace {

// Bytes with labels: enough of an assembler to hand-assemble the loops below
// without counting jump offsets by hand.
struct Code {
    std::vector<uint8_t> bytes;
    uint16_t origin = 0;
    std::map<std::string, uint16_t> labels;
    struct Fixup {
        size_t at;
        std::string label;
        bool relative;
    };
    std::vector<Fixup> fixups;

    uint16_t here() const { return static_cast<uint16_t>(origin + bytes.size()); }
    Code& at(uint16_t addr) {
        if (addr < here()) throw std::logic_error("code overlaps");
        bytes.resize(addr - origin, 0x00);
        return *this;
    }
    Code& label(const std::string& name) {
        labels[name] = here();
        return *this;
    }
    Code& op(std::initializer_list<uint8_t> b) {
        for (const uint8_t x : b) bytes.push_back(x);  // insert() draws GCC 12's false -Wstringop-overflow
        return *this;
    }
    Code& rel(const std::string& name) {  // JR/DJNZ displacement
        fixups.push_back({bytes.size(), name, true});
        bytes.push_back(0);
        return *this;
    }
    Code& abs(const std::string& name) {  // 16-bit address, low byte first
        fixups.push_back({bytes.size(), name, false});
        bytes.push_back(0);
        bytes.push_back(0);
        return *this;
    }
    void link() {
        for (const Fixup& f : fixups) {
            const int target = labels.at(f.label);
            if (f.relative) {
                const int e = target - (origin + static_cast<int>(f.at) + 1);
                if (e < -128 || e > 127) throw std::logic_error("JR out of range: " + f.label);
                bytes[f.at] = static_cast<uint8_t>(e);
            } else {
                bytes[f.at] = static_cast<uint8_t>(target);
                bytes[f.at + 1] = static_cast<uint8_t>(target >> 8);
            }
        }
    }
};

constexpr uint16_t objects = 0x2000;  // 8 objects of 4 bytes: x, y, dx, flags
constexpr uint16_t score = 0x20F0;    // two BCD bytes
constexpr uint16_t video = 0x2400;

// The game-like loop. One pass: 8 objects moved and bounced, a score update for
// the flagged ones, 16 bytes of a video column reworked, an input read.
Code game_mix() {
    Code c;
    c.op({0xC3}).abs("start");                 // JP start
    c.at(0x0008).op({0xFB, 0xC9});             // RST 08 / vector 0x08: EI; RET
    c.at(0x0010).op({0xFB, 0xC9});             // vector 0x10: EI; RET
    c.at(0x0040).label("start");
    c.op({0x31, 0x00, 0x24});                  // LD SP,2400h
    c.op({0xFB});                              // EI
    c.label("main");
    c.op({0xDD, 0x21, 0x00, 0x20});            // LD IX,objects
    c.op({0x06, 0x08});                        // LD B,8
    c.label("object");
    c.op({0xDD, 0x7E, 0x00});                  // LD A,(IX+0)
    c.op({0xDD, 0x86, 0x02});                  // ADD A,(IX+2)
    c.op({0xDD, 0x77, 0x00});                  // LD (IX+0),A
    c.op({0xFE, 0xE0});                        // CP 0E0h
    c.op({0x38}).rel("inside");                // JR C,inside
    c.op({0xDD, 0x7E, 0x02});                  // LD A,(IX+2)
    c.op({0xED, 0x44});                        // NEG
    c.op({0xDD, 0x77, 0x02});                  // LD (IX+2),A
    c.label("inside");
    c.op({0xDD, 0xCB, 0x03, 0x46});            // BIT 0,(IX+3)
    c.op({0x28}).rel("no_score");              // JR Z,no_score
    c.op({0xCD}).abs("add_score");             // CALL add_score
    c.label("no_score");
    c.op({0xDD, 0x34, 0x01});                  // INC (IX+1)
    c.op({0x11, 0x04, 0x00});                  // LD DE,4
    c.op({0xDD, 0x19});                        // ADD IX,DE
    c.op({0x10}).rel("object");                // DJNZ object
    c.op({0x21, 0x00, 0x24});                  // LD HL,video
    c.op({0x3A, 0x00, 0x20});                  // LD A,(objects)
    c.op({0x4F});                              // LD C,A
    c.op({0x06, 0x10});                        // LD B,16
    c.label("draw");
    c.op({0x7E});                              // LD A,(HL)
    c.op({0xA9});                              // XOR C
    c.op({0xCB, 0x3F});                        // SRL A
    c.op({0x77});                              // LD (HL),A
    c.op({0xCB, 0x16});                        // RL (HL)
    c.op({0xCB, 0x7E});                        // BIT 7,(HL)
    c.op({0x20}).rel("draw_next");             // JR NZ,draw_next
    c.op({0x0C});                              // INC C
    c.label("draw_next");
    c.op({0x23});                              // INC HL
    c.op({0x10}).rel("draw");                  // DJNZ draw
    c.op({0xDB, 0x01});                        // IN A,(1)
    c.op({0xE6, 0x0F});                        // AND 0Fh
    c.op({0xCA}).abs("main");                  // JP Z,main
    c.op({0xF5});                              // PUSH AF
    c.op({0x3A, 0xF0, 0x20});                  // LD A,(score)
    c.op({0xFE, 0x50});                        // CP 50h
    c.op({0xD2}).abs("clear_score");           // JP NC,clear_score
    c.op({0xF1});                              // POP AF
    c.op({0xC3}).abs("main");                  // JP main
    c.label("clear_score");
    c.op({0xAF});                              // XOR A
    c.op({0x32, 0xF0, 0x20});                  // LD (score),A
    c.op({0xF1});                              // POP AF
    c.op({0xC3}).abs("main");                  // JP main
    c.label("add_score");
    c.op({0xE5});                              // PUSH HL
    c.op({0xC5});                              // PUSH BC
    c.op({0x21, 0xF0, 0x20});                  // LD HL,score
    c.op({0x7E});                              // LD A,(HL)
    c.op({0xC6, 0x10});                        // ADD A,10h
    c.op({0x27});                              // DAA
    c.op({0x77});                              // LD (HL),A
    c.op({0x23});                              // INC HL
    c.op({0x7E});                              // LD A,(HL)
    c.op({0xCE, 0x00});                        // ADC A,0
    c.op({0x27});                              // DAA
    c.op({0x77});                              // LD (HL),A
    c.op({0xC1});                              // POP BC
    c.op({0xE1});                              // POP HL
    c.op({0xC9});                              // RET
    c.link();
    return c;
}

constexpr uint16_t flag_buffer = 0x2200;  // 16 bytes the inner loop works on
constexpr uint16_t haystack = 0x2300;     // 32 distinct bytes the block compares search

// The flag-heavy loop. One pass: 16 rounds of ALU, DAA, rotate, shift, 16-bit and
// bit-test work on a byte of the buffer, then a CPIR that finds its byte 12 steps
// in and two CPDs.
Code flag_mix() {
    Code c;
    c.op({0x31, 0x00, 0x24});            // LD SP,2400h
    c.op({0x11, 0x35, 0x12});            // LD DE,1235h
    c.label("main");
    c.op({0xDD, 0x21, 0x00, 0x22});      // LD IX,flag_buffer
    c.op({0x21, 0x00, 0x22});            // LD HL,flag_buffer
    c.op({0x06, 0x10});                  // LD B,16
    c.label("round");
    c.op({0x7E});                        // LD A,(HL)
    c.op({0x80});                        // ADD A,B
    c.op({0x89});                        // ADC A,C
    c.op({0x27});                        // DAA
    c.op({0x93});                        // SUB E
    c.op({0x9A});                        // SBC A,D
    c.op({0x27});                        // DAA
    c.op({0xAE});                        // XOR (HL)
    c.op({0xE6, 0x7F});                  // AND 7Fh
    c.op({0xB1});                        // OR C
    c.op({0xFE, 0x40});                  // CP 40h
    c.op({0x17});                        // RLA
    c.op({0x0F});                        // RRCA
    c.op({0x4F});                        // LD C,A
    c.op({0x1C});                        // INC E
    c.op({0x15});                        // DEC D
    c.op({0xCB, 0x01});                  // RLC C
    c.op({0xCB, 0x1B});                  // RR E
    c.op({0xCB, 0x22});                  // SLA D
    c.op({0xCB, 0x2F});                  // SRA A
    c.op({0xCB, 0x3F});                  // SRL A
    c.op({0xCB, 0x06});                  // RLC (HL)
    c.op({0x86});                        // ADD A,(HL)
    c.op({0xCB, 0x5E});                  // BIT 3,(HL)
    c.op({0x28}).rel("bit_clear");       // JR Z,bit_clear
    c.op({0x0C});                        // INC C
    c.label("bit_clear");
    c.op({0xDD, 0xCB, 0x01, 0x6E});      // BIT 5,(IX+1)
    c.op({0x20}).rel("bit_set");         // JR NZ,bit_set
    c.op({0x0D});                        // DEC C
    c.label("bit_set");
    c.op({0xE5});                        // PUSH HL
    c.op({0x19});                        // ADD HL,DE
    c.op({0xED, 0x4A});                  // ADC HL,BC
    c.op({0xED, 0x52});                  // SBC HL,DE
    c.op({0x29});                        // ADD HL,HL
    c.op({0xE1});                        // POP HL
    c.op({0x23});                        // INC HL
    c.op({0xDD, 0x23});                  // INC IX
    c.op({0x10}).rel("round");           // DJNZ round
    c.op({0x21, 0x00, 0x23});            // LD HL,haystack
    c.op({0x01, 0x20, 0x00});            // LD BC,32
    c.op({0x3E, 0xBC});                  // LD A,0BCh: haystack byte 12 (12 * 37)
    c.op({0xED, 0xB1});                  // CPIR
    c.op({0xED, 0xA9});                  // CPD
    c.op({0xED, 0xA9});                  // CPD
    c.op({0xDB, 0x01});                  // IN A,(1)
    c.op({0xC3}).abs("main");            // JP main
    c.link();
    return c;
}

// LDIR of 4 KiB from 8000h to 9000h, then an input read, over and over.
Code ldir_4k() {
    Code c;
    c.label("main");
    c.op({0x21, 0x00, 0x80});  // LD HL,8000h
    c.op({0x11, 0x00, 0x90});  // LD DE,9000h
    c.op({0x01, 0x00, 0x10});  // LD BC,1000h
    c.op({0xED, 0xB0});        // LDIR
    c.op({0xDB, 0x01});        // IN A,(1)
    c.op({0xC3}).abs("main");  // JP main
    c.link();
    return c;
}

void load_machine(const Code& code, uint64_t passes) {
    flat = FlatMachine{};
    for (size_t i = 0; i < code.bytes.size(); ++i) flat.mem[code.origin + i] = code.bytes[i];
    static const uint8_t object_init[8][4] = {
        {0x10, 0, 3, 1},  {0x30, 0, 5, 0},    {0x50, 0, 0xFE, 1}, {0x70, 0, 7, 0},
        {0x90, 0, 1, 1},  {0xB0, 0, 0xFB, 0}, {0xD0, 0, 2, 1},    {0xF0, 0, 4, 0},
    };
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) flat.mem[objects + 4 * i + j] = object_init[i][j];
    for (int i = 0; i < 16; ++i) flat.mem[video + i] = static_cast<uint8_t>(i * 37);
    for (int i = 0; i < 16; ++i) flat.mem[flag_buffer + i] = static_cast<uint8_t>(i * 73 + 5);
    for (int i = 0; i < 32; ++i) flat.mem[haystack + i] = static_cast<uint8_t>(i * 37);
    flat.mem[score] = 0;
    flat.stop_after_reads = passes;
}

CpuRegisters power_on() {
    CpuRegisters regs;
    cpu_reset(regs);
    return regs;
}

// Instructions of a whole run of the program, to the return of cpu_run: the same
// run single-stepped once.
uint64_t count_instructions(const Code& code, uint64_t passes) {
    load_machine(code, passes);
    cpu_start(power_on());
    uint64_t n = 1;
    while (cpu_step()) ++n;
    return n;
}

// `instructions` gives the count of the run just finished.
template <typename Count>
void run_bench(benchmark::State& state, const Code& code, uint64_t passes, Count instructions) {
    double total = 0;
    uint64_t interrupts = 0;
    for (auto _ : state) {
        load_machine(code, passes);
        benchmark::DoNotOptimize(cpu_run(power_on()));
        // Each accepted interrupt runs its EI; RET on top of the program's count.
        total += static_cast<double>(instructions()) + 2.0 * static_cast<double>(flat.vectors_handed_out);
        interrupts += flat.vectors_handed_out;
    }
    state.counters["instr"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    if (interrupts) state.counters["interrupts"] = static_cast<double>(interrupts) / state.iterations();
}

constexpr uint64_t mix_passes = 100000;  // about 25 million instructions a run
constexpr uint64_t ldir_passes = 5000;   // 20 MiB copied a run
constexpr uint64_t flag_passes = 40000;  // about 28 million instructions a run

void BM_GameMix(benchmark::State& state) {
    static const Code code = game_mix();
    static const uint64_t instructions = count_instructions(code, mix_passes);
    run_bench(state, code, mix_passes, [] { return instructions; });
}

// LDIR counts one instruction per byte moved, as the Z80 repeats it per byte; a
// pass is those 4096 and five more. The run goes on past the stop request to the
// end of its period, so the passes are counted by their input reads.
void BM_Ldir4K(benchmark::State& state) {
    static const Code code = ldir_4k();
    uint64_t bytes = 0;
    run_bench(state, code, ldir_passes, [&] {
        bytes += 4096 * flat.port1_reads;
        return (4096 + 5) * flat.port1_reads;
    });
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The count is the uninterrupted run's, give or take the last period, since the
// handler leaves every register and flag of the program as it was.
void BM_GameMixTimer(benchmark::State& state) {
    static const Code code = game_mix();
    static const uint64_t instructions = count_instructions(code, mix_passes);
    std::atomic<bool> done{false};
    std::thread timer([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 / 120));
            interrupt_pending.store(1, std::memory_order_relaxed);
        }
    });
    run_bench(state, code, mix_passes, [] { return instructions; });
    done.store(true);
    timer.join();
}

void BM_FlagMix(benchmark::State& state) {
    static const Code code = flag_mix();
    static const uint64_t instructions = count_instructions(code, flag_passes);
    run_bench(state, code, flag_passes, [] { return instructions; });
}

}  // namespace

BENCHMARK(BM_GameMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ldir4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameMixTimer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlagMix)->Unit(benchmark::kMillisecond);

// The build measured heads the output: which core, which compiler, with or
// without link-time optimisation (CPU_BENCH_BUILD, set by the build).
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("build", CPU_BENCH_BUILD);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
