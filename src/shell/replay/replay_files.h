// Replay files on disk: read with the reason for a refusal, fitted to the machine
// set up to play them, and a recording's file written whole and atomically through
// the file writer (file_writer.h) at each checkpoint and at the end. Start-up
// reads and fits, on the main thread; the play phase writes, on the emulation
// thread, and the writes run on the writer's thread on copies of the bytes.
// Failures are results, in the words a player is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/replay_format.h"

// The setup of the machine now loaded (game, DIP switches, sound, each ROM file's
// length and CRC-32), with the kept high score the host puts into RAM, or none.
ReplaySetup machine_setup(std::optional<std::span<const uint8_t>> kept_high_score);

// False, and `reason` set ("cut short: in segment 2 (from frame 300)"), when refused.
bool read_replay(const std::filesystem::path& file, Replay& out, std::string& reason);

// Why a replay cannot play on the machine: another ROM set, other ROM files, other
// DIP switches; empty when it fits.
std::string replay_misfit(const ReplaySetup& replay, const ReplaySetup& machine);

// A recording's file, from the segments encoded so far.
struct ReplayFileWriter {
    std::filesystem::path path;
    std::vector<uint8_t> written;  // the header and every whole segment so far
    size_t events_written = 0;     // the journal's events in those segments
    uint64_t count_written = 0;    // the last tick's count in them
    uint32_t frames_written = 0;
    // How the last write went, once finish_writes (file_writer.h) has returned.
    std::atomic<bool> last_write_saved{true};
    std::atomic<const char*> last_write_reason{""};

    // The file started with the replay's header (nothing is written yet).
    void start(const std::filesystem::path& file, const Replay& replay);
    // After the recorder took a checkpoint: the segment up to it encoded, and the
    // file written again.
    void write_at_checkpoint(const ReplayRecorder& recorder);
    // The file as `finished` (ReplayRecorder::finished) holds it, queued; returns
    // the bytes, so that the caller can check what was written.
    std::vector<uint8_t> write_finished(const Replay& finished);
};
