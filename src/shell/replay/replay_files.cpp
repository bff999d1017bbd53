/*
 * Describes the running machine for a replay's header, reads a replay back and says what keeps it
 * from fitting, and grows a recording's file segment by segment. ReplayFileWriter::start lays down
 * the header and clears the counters; a checkpoint then adds one segment to the bytes kept in
 * memory and queues a complete file, closed by an end record; write_finished adds what came after
 * the last one. Queued jobs do the writing and report back through the writer's last_write fields.
 */
#include "shell/replay/replay_files.h"

#include <cstdio>

#include "board/board_hooks.h"
#include "board/crc32.h"
#include "shell/files/regular_file.h"
#include "shell/saves/atomic_file.h"
#include "shell/saves/file_writer.h"
#include "shell/screen/presenter.h"
#include "shell/startup/rom_sets.h"

namespace fs = std::filesystem;

namespace {

std::string hex_byte(uint8_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

std::string hex_crc(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The file's name alone: "invaders.e".
std::string file_name(const char* path) { return fs::path(path).filename().string(); }

// The file's bytes queued for writing; a failure said on screen once.
void queue_write(ReplayFileWriter& writer, std::vector<uint8_t> bytes) {
    // The job holds the writer by reference, so the writer must outlive it; path and bytes travel
    // with the job, out of reach of a later start or checkpoint.
    write_later([&writer, path = writer.path, bytes = std::move(bytes)] {
        static bool failure_shown = false;
        const SaveResult result = write_file_atomically(path, bytes);
        writer.last_write_reason.store(result.reason);
        writer.last_write_saved.store(result.saved);
        if (result.saved || failure_shown) return;
        failure_shown = true;
        show_message(std::string("could not write the replay: ") + result.reason);
    });
}

}  // namespace

// The CRCs are taken from rom_image in rom_sets order, the order in which replay_misfit compares
// them by index, so the image must be loaded first.
ReplaySetup machine_setup(std::optional<std::span<const uint8_t>> kept_high_score) {
    ReplaySetup setup;
    setup.game = game_variant;
    setup.dip_switches = dip_switches;
    setup.sound = sound_enabled ? 1 : 0;
    for (const RomFile& f : rom_sets[game_variant].files)
        setup.rom_files.push_back({f.length, crc32_of(std::span<const uint8_t>(rom_image + f.offset, f.length))});
    // A kept score that is present but empty stays distinct from none.
    if (kept_high_score) setup.kept_high_score.emplace(kept_high_score->begin(), kept_high_score->end());
    return setup;
}

bool read_replay(const fs::path& file, Replay& out, std::string& reason) {
    FileProblem problem = FileProblem::none;
    const auto bytes = read_regular_file(file.c_str(), replay_max_file_bytes, &problem);
    if (!bytes) {
        reason = problem == FileProblem::too_large ? "larger than any replay" : file_problem_text(problem);
        return false;
    }
    const ReplayRead read = decode_replay_file(*bytes, out);
    if (read.check == ReplayCheck::good) return true;
    reason = replay_check_text(read.check);
    if (!read.detail.empty()) reason += ": " + read.detail;
    return false;
}

// Gives the first difference found, or an empty string for a fit; sound and the kept high score
// are not compared. Both game numbers index rom_sets, so they must be valid there.
std::string replay_misfit(const ReplaySetup& replay, const ReplaySetup& machine) {
    if (replay.game != machine.game)
        return "made with ROM set " + std::to_string(replay.game) + " (" + rom_sets[replay.game].name + "), not " +
               std::to_string(machine.game) + " (" + rom_sets[machine.game].name + ")";
    const auto& files = rom_sets[machine.game].files;
    if (replay.rom_files.size() != files.size()) return "made with other ROM files";
    for (size_t k = 0; k < files.size(); ++k)
        if (replay.rom_files[k] != machine.rom_files[k])
            return "made with other ROM files: " + file_name(files[k].path) + " had CRC-32 " +
                   hex_crc(replay.rom_files[k].crc) + ", this one has " + hex_crc(machine.rom_files[k].crc);
    if (replay.dip_switches != machine.dip_switches)
        return "made with DIP switches " + hex_byte(replay.dip_switches) + ", not " + hex_byte(machine.dip_switches);
    return "";
}

void ReplayFileWriter::start(const fs::path& file, const Replay& replay) {
    path = file;
    written = encode_replay_header(replay);
    events_written = 0;
    count_written = 0;
    frames_written = 0;
}

void ReplayFileWriter::write_at_checkpoint(const ReplayRecorder& recorder) {
    const Replay& r = recorder.replay;
    // Events from journal_at_frame_end on are left for the next segment, which starts at that
    // index.
    const std::span<const JournalEvent> events(r.journal.data() + events_written,
                                               recorder.journal_at_frame_end - events_written);
    const std::vector<uint8_t> segment = encode_replay_segment(
        frames_written, static_cast<uint16_t>(r.frames - frames_written), count_written, events, r.checkpoints.back());
    written.insert(written.end(), segment.begin(), segment.end());
    events_written = recorder.journal_at_frame_end;
    // A segment without events leaves the count of the last event written as the next one's base.
    if (!events.empty()) count_written = events.back().count;
    frames_written = r.frames;
    // The end record goes on a copy, since later segments must still follow the last one in
    // written.
    std::vector<uint8_t> file = written;
    const std::vector<uint8_t> end = encode_replay_end(file, frames_written, r.checkpoints.back());
    file.insert(file.end(), end.begin(), end.end());
    queue_write(*this, std::move(file));
}

// Leaves written and the counters as they were. With 1,200 frames written and 1,500 finished, it
// adds one segment of 300 from frame 1,200; with 1,200 finished, only the end record.
std::vector<uint8_t> ReplayFileWriter::write_finished(const Replay& finished) {
    std::vector<uint8_t> file = written;
    if (finished.frames > frames_written) {
        const std::span<const JournalEvent> events(finished.journal.data() + events_written,
                                                   finished.journal.size() - events_written);
        const std::vector<uint8_t> segment = encode_replay_segment(
            frames_written, static_cast<uint16_t>(finished.frames - frames_written), count_written, events,
            finished.checkpoints.back());
        file.insert(file.end(), segment.begin(), segment.end());
    }
    // A recording that reached no checkpoint ends on its power-on hash.
    const uint64_t final_hash = finished.checkpoints.empty() ? finished.power_on_hash : finished.checkpoints.back();
    const std::vector<uint8_t> end = encode_replay_end(file, finished.frames, final_hash);
    file.insert(file.end(), end.begin(), end.end());
    queue_write(*this, file);
    return file;
}
