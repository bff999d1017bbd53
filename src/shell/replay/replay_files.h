// Replay files on disk, and whether a replay fits the machine set up to play it.
//
// What it offers
//   machine_setup      the setup of the machine now loaded (game, DIP switches,
//                      sound, each ROM file's length and CRC-32), with the kept
//                      high score the host puts in, or none
//   read_replay        a replay from a file, or the reason it is refused: the
//                      file's problem, or the reader's (replay_format.h)
//   replay_misfit      why a replay cannot play on the machine set up: another
//                      game, other ROM files, other DIP switches; empty if it fits
//   ReplayFileWriter   the file of a recording, written again through the file
//                      writer (file_writer.h) whole and atomically at each
//                      checkpoint and at the end, from the segments encoded so far
//
// Who calls it, on which thread
//   Start-up (reading and fitting, before the run), the play phase (the writer,
//   on the emulation thread; the writes run on the file writer's thread, on copies
//   of the bytes). Failures are results, with the words a player is shown.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/replay_format.h"

ReplaySetup machine_setup(std::optional<std::span<const uint8_t>> kept_high_score);

// False, and `reason` set ("cut short: in segment 2 (from frame 300)"), when refused.
bool read_replay(const std::filesystem::path& file, Replay& out, std::string& reason);

std::string replay_misfit(const ReplaySetup& replay, const ReplaySetup& machine);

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
