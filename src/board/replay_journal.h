// A replay in memory: how the machine was set up, the journal of what decided its
// course from power-on (each tick at the core's instruction count, each change of
// what input ports 1 and 2 read), and a hash of the board's state at checkpoints.
// ReplayRecorder builds one as the machine runs, on the emulation thread, from the
// board's hooks and the host's tick work; replay_format.h writes and reads it, and
// replay_playback.h plays it back. Plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// A file of the ROM set: its length and the CRC-32 of its bytes.
struct RomFileStamp {
    uint16_t length = 0;
    uint32_t crc = 0;
    friend bool operator==(const RomFileStamp&, const RomFileStamp&) = default;
};

// What the machine was made of. The sound switch belongs to it: the sound ports'
// edge memories follow the game only while it is on.
struct ReplaySetup {
    uint8_t game = 0;          // game_variant
    uint8_t dip_switches = 0;  // the switch bits of input port 2
    uint8_t sound = 0;         // sound_enabled
    std::vector<RomFileStamp> rom_files;  // in the set's load order
    std::optional<std::vector<uint8_t>> kept_high_score;  // put into RAM by the host
    friend bool operator==(const ReplaySetup&, const ReplaySetup&) = default;
};

// One entry of the journal: a tick taken at an instruction count, or the value that
// input port 1 or 2 reads from a count on.
enum class JournalKind : uint8_t { tick, port1, port2 };

struct JournalEvent {
    uint64_t count = 0;  // the core's instruction count (cpu_instruction_count)
    JournalKind kind = JournalKind::tick;
    uint8_t value = 0;   // the port's new value; 0 for a tick
    friend bool operator==(const JournalEvent&, const JournalEvent&) = default;
};

// Two ticks a frame (interrupt_pacing.h): frame f ends with tick 2f.
inline constexpr uint32_t journal_ticks_per_frame = 2;
// 5 s of the game's frames: a checkpoint, and a segment of the file, this often.
inline constexpr uint16_t default_checkpoint_frames = 300;

struct Replay {
    ReplaySetup setup;
    uint16_t checkpoint_frames = default_checkpoint_frames;
    std::vector<JournalEvent> journal;  // every tick of `frames` frames, and the port changes before the last
    uint32_t frames = 0;                 // whole frames journalled
    // The board's hash at the end of frames checkpoint_frames, 2 * checkpoint_frames,
    // ..., and at the end of the last frame (once only, when that is a multiple).
    std::vector<uint64_t> checkpoints;
    uint64_t power_on_hash = 0;  // the board's hash before its first instruction
    friend bool operator==(const Replay&, const Replay&) = default;
};

// The frame that checkpoint k stands at.
inline uint32_t checkpoint_frame(const Replay& replay, size_t k) {
    const uint64_t regular = uint64_t{replay.checkpoint_frames} * (k + 1);
    return regular < replay.frames ? static_cast<uint32_t>(regular) : replay.frames;
}
// The number of checkpoints a replay of these frames has.
inline size_t checkpoint_count(uint32_t frames, uint16_t checkpoint_frames) {
    return checkpoint_frames == 0 ? 0 : (size_t{frames} + checkpoint_frames - 1) / checkpoint_frames;
}

// The hash a checkpoint holds: of the board's state now as the saved payload lays
// it out (registers, the period's place, RAM, the board's bytes), FNV-1a, 64 bits.
uint64_t board_state_hash();

// Builds a replay as the machine runs. The host calls tick() at every tick the
// board takes (in period_hook, where the state is exact, before the vector is
// handed out) and port_read() at every read of input port 1 or 2 with the value
// the game gets. A frame ends with its second tick: the board's hash is taken
// there, and kept as a checkpoint where one is due.
struct ReplayRecorder {
    Replay replay;
    uint32_t ticks_in_frame = 0;
    std::optional<uint8_t> last_port[2];  // the values last journalled
    size_t journal_at_frame_end = 0;      // the journal's length at the last frame's end
    uint64_t frame_end_hash = 0;          // the board's hash then

    // Before the first instruction, with the board at power-on.
    void start(const ReplaySetup& setup, uint16_t checkpoint_frames = default_checkpoint_frames);
    // True when this tick ended a frame that took a checkpoint.
    bool tick(uint64_t count);
    void port_read(uint8_t port, uint8_t value, uint64_t count);
    // The replay as far as its last whole frame, the final checkpoint included:
    // what a file written now holds.
    Replay finished() const;
};
