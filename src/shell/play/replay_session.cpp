#include "shell/play/replay_session.h"

#include <chrono>
#include <string>

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/controls.h"
#include "board/hidden_frames.h"
#include "board/high_score_table.h"
#include "board/high_score_watch.h"
#include "board/input_ports.h"
#include "board/interrupt_pacing.h"
#include "board/replay_format.h"
#include "board/replay_playback.h"
#include "board/sound_triggers.h"
#include "cpu/cpu.h"
#include "shell/input/keyboard_input.h"
#include "shell/play/high_score_keeping.h"
#include "shell/play/host_work.h"
#include "shell/play/save_keys.h"
#include "shell/replay/replay_files.h"
#include "shell/replay/replay_request.h"
#include "shell/replay/replay_report.h"
#include "shell/replay/replay_run.h"
#include "shell/saves/file_writer.h"
#include "shell/screen/presenter.h"
#include "shell/startup/console_streams.h"

namespace {

// The line saying that the replay has ended, and how long it stays up.
constexpr const char* ended_message = "the replay has ended: F2 plays on";
constexpr std::chrono::seconds ended_message_time{3};
// Tab held in a playback: this many of the journal's ticks for each of the tick
// source's, as fast-forward gives in play.
constexpr int fast_forward_ticks = 4;

// ---------------------------------------------------------------- recording

ReplayRecorder recorder;
ReplayFileWriter writer;
BoardSnapshot power_on;  // the board as the recording began, for the check at the end

bool recording_work(uint8_t requests) {
    const bool tick = play_host_work(requests);
    // A call of the pause's is no tick of the board, whatever came with it.
    if (tick && !game_paused && recorder.tick(cpu_instruction_count())) writer.write_at_checkpoint(recorder);
    return tick;
}

// The frames run ahead read the ports too; only the board's own reads count.
uint8_t recording_port(uint8_t port, uint8_t value) {
    if (!hidden_frames_running()) recorder.port_read(port, value, cpu_instruction_count());
    return value;
}

void start_recording() {
    take_board_snapshot(power_on);
    const auto kept = high_score_put_in();
    recorder.start(machine_setup(kept ? std::optional<std::span<const uint8_t>>(*kept) : std::nullopt));
    writer.start(replay_request.file, recorder.replay);
    host_work = recording_work;
    input_port_seam = recording_port;
    going_back_refused = "not while recording";
}

// The recording's last line, among the run's end lines on the console.
void say(const std::string& line) { write_console(ConsoleStream::output, "\n" + line); }

// The file finished and written, then run again from power-on as --verify would
// run it, with nothing heard.
void end_recording() {
    input_port_seam = nullptr;
    going_back_refused = nullptr;
    const Replay finished = recorder.finished();
    const std::vector<uint8_t> bytes = writer.write_finished(finished);
    finish_writes();
    const std::string name = replay_request.file.string();
    if (!writer.last_write_saved) {
        say("The replay could not be written to " + name + ": " + writer.last_write_reason.load());
        return;
    }
    // A run ended by a stop signal ends at once: the file is whole, its check left
    // to --verify.
    if (close_requested.load(std::memory_order_acquire)) {
        say("The replay in " + name + " is written: " + std::to_string(finished.frames) +
            " frames, not checked as the run was stopped");
        return;
    }
    Replay read;
    const ReplayRead check = decode_replay_file(bytes, read);
    if (check.check != ReplayCheck::good) {
        say("The replay in " + name + " does not read back: " + replay_check_text(check.check) + ": " + check.detail);
        return;
    }
    (void)put_board_snapshot(power_on);
    const bool muted = sound_muted;
    sound_muted = true;
    const ReplayOutcome outcome = run_replay(read);
    sound_muted = muted;
    if (outcome.all_matched())
        say("The replay in " + name + " plays back: " + outcome_lines(outcome)[0]);
    else
        say("The replay in " + name + " does not play back: it diverges at frame " +
            std::to_string(outcome.diverged_at.value_or(outcome.frames)));
}

// ---------------------------------------------------------------- playback

ReplayPlayback playback;
bool playing = false;    // the journal drives the board
bool diverged = false;   // a checkpoint did not match
uint64_t due_at = 0;     // the count of the journal's next tick, 0 for none
int fast_ticks = 0;      // Tab held: the journal's ticks since the source's last

bool plan_started = false;  // the plan has given its first count

// The plan of the host's work (host_work.h): asked for the first count when it is
// made, then called at each planned tick, where the state is exact, before the
// host's work, for the next one's.
uint64_t next_planned_tick() {
    if (!plan_started) {
        plan_started = true;
        due_at = next_playback_tick(playback).value_or(0);
        return due_at;
    }
    const PlaybackTick tick = take_playback_tick(playback);
    if (tick.checkpoint && !tick.matched) {
        diverged = true;
        say_replay_diverges(playback.frames);
    }
    due_at = next_playback_tick(playback).value_or(0);
    return due_at;
}

uint8_t playback_port(uint8_t port, uint8_t value) {
    // In frames run ahead, the value the board has now, and the journal left where it is.
    if (hidden_frames_running()) return playback.port[port - 1].value_or(value);
    return playback_port_value(playback, port, value, cpu_instruction_count());
}

// At the journal's tick, the board waits for the tick source's, so that the
// replay keeps the game's pace; with Tab held, for one in four. The requests that
// come meanwhile (keys, a stop) go on to the host's work.
uint8_t pace(uint8_t requests) {
    if (host_key_held(HostKey::fast_forward) && ++fast_ticks < fast_forward_ticks) return requests;
    fast_ticks = 0;
    while (!(requests & pending_tick) && !close_requested.load(std::memory_order_acquire))
        requests |= wait_for_requests();
    return requests & ~pending_tick;
}

// The replay's last frame stays on screen, paused, until the player resumes (F2)
// and plays on from there; the tick source's ticks drive the board again.
bool end_pause_asked = false;

void end_playing() {
    playing = false;
    input_port_seam = nullptr;
    going_back_refused = nullptr;
    plan_ticks(nullptr);
    press_control(ControlSource::script, Control::pause);
    end_pause_asked = true;
    show_message(ended_message, ended_message_time);
}

bool playback_work(uint8_t requests) {
    if (playing && due_at != 0 && (requests & pending_call) && cpu_instruction_count() >= due_at)
        requests = pace(requests);
    // The pause took hold at the replay's last tick, right after the call that
    // pressed its control; from the next call on (the pause's first look, or the
    // next tick when the resume control was already down) the control is let go,
    // so that resuming ends the pause for good.
    if (end_pause_asked) {
        release_control(ControlSource::script, Control::pause);
        end_pause_asked = false;
    }
    const bool tick = play_host_work(requests);
    if (playing && playback_done(playback)) end_playing();
    return tick;
}

void start_playing() {
    const Replay& r = replay_request.replay;
    if (board_state_hash() != r.power_on_hash) {
        diverged = true;
        say_replay_diverges(0);
    }
    const HighScoreGame* game = recognise_high_score_game();
    if (game != nullptr) {
        if (r.setup.kept_high_score && r.setup.kept_high_score->size() == game->size)
            arm_high_score_watch(*game, std::span<const uint8_t>(*r.setup.kept_high_score));
        else
            arm_high_score_watch(*game, std::nullopt);
    }
    start_playback(playback, r);
    playing = true;
    fast_ticks = 0;
    input_port_seam = playback_port;
    going_back_refused = "not while a replay plays";
    host_work = playback_work;
    plan_started = false;
    plan_ticks(next_planned_tick);
}

}  // namespace

void start_replay_session() {
    if (replay_request.kind == ReplayRequest::Kind::record) start_recording();
    if (replay_request.kind == ReplayRequest::Kind::playback) start_playing();
}

void end_replay_session() {
    if (replay_request.kind == ReplayRequest::Kind::record) end_recording();
    if (replay_request.kind == ReplayRequest::Kind::playback) {
        playing = false;
        input_port_seam = nullptr;
        going_back_refused = nullptr;
    }
}

int replay_exit_status() { return diverged ? 3 : 0; }
