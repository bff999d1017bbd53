/*
 * Drives the emulated board through a whole replay by borrowing the CPU's host hooks. run_replay
 * puts in replay_work and replay_port, resets the CPU, books the first tick and lets it run; each
 * tick taken then books the next until none is left. The hooks have no parameter for the run's
 * state, so they share it with run_replay through file-level variables, and only one run can be
 * under way at a time. The previous hooks go back before the outcome is returned.
 */
#include "shell/replay/replay_run.h"

#include <chrono>
#include <cstdio>

#include "board/board_hooks.h"
#include "board/high_score_table.h"
#include "board/high_score_watch.h"
#include "board/input_ports.h"
#include "cpu/cpu.h"
#include "shell/replay/replay_request.h"

namespace {

ReplayPlayback playback;
ReplayFrameFn frame_fn = nullptr;
uint64_t next_tick_at = 0;  // 0: none left
ReplayOutcome* outcome = nullptr;
const HighScoreGame* scored = nullptr;

std::vector<uint8_t> ram_bytes(uint16_t address, uint8_t size) {
    // work_ram begins at board address 0x2000, so address 0x20F4 is read from offset 0xF4.
    return {work_ram + (address - 0x2000), work_ram + (address - 0x2000) + size};
}

void take_scores() {
    if (scored == nullptr) return;
    outcome->high_score = ram_bytes(scored->address, scored->size);
    if (const auto player = player_score_address(*scored)) outcome->score = ram_bytes(*player, scored->size);
}

// Every call at a journalled count is the board's tick; a call for anything else
// (a stop) is none.
bool replay_work(uint8_t requests) {
    if (close_requested.load(std::memory_order_acquire)) {
        outcome->stopped = true;
        return false;
    }
    // A call that comes early, lacks the pending_call bit or follows the last tick takes nothing
    // from the journal. The same count is booked again, so the tick is still taken when due.
    if (next_tick_at == 0 || cpu_instruction_count() < next_tick_at || !(requests & pending_call)) {
        cpu_call_host_at(next_tick_at);
        return false;
    }
    const PlaybackTick tick = take_playback_tick(playback);
    if (tick.frame_ended) {
        if (tick.last) take_scores();
        if (frame_fn != nullptr) frame_fn(playback, tick);
    }
    next_tick_at = next_playback_tick(playback).value_or(0);
    cpu_call_host_at(next_tick_at);
    if (next_tick_at == 0) cpu_running = false;  // the replay's end: the run ends at this period's end
    return true;
}

uint8_t replay_port(uint8_t port, uint8_t made) {
    // Nobody plays a replay run: quit held at a read of port 1 (Esc still down from
    // the recording's end, when its check runs) does not end it; a stop request
    // still does, at the next tick, and so does the replay's end.
    if (port == 1 && next_tick_at != 0 && !close_requested.load(std::memory_order_acquire)) cpu_running = true;
    return playback_port_value(playback, port, made, cpu_instruction_count());
}

}  // namespace

ReplayOutcome run_replay(const Replay& replay, ReplayFrameFn each_frame) {
    ReplayOutcome result;
    outcome = &result;
    frame_fn = each_frame;
    const auto started = std::chrono::steady_clock::now();

    // These are put back after the run because replay_work and take_scores write through
    // `outcome`, which points at a local of this function.
    const host_work_fn host_own_work = host_work;
    const input_port_seam_fn own_seam = input_port_seam;
    const int32_t own_budget = tick_budget_periods;
    host_work = replay_work;
    input_port_seam = replay_port;
    cpu_idle_after(0);  // never sleep: nothing paces the run

    CpuRegisters regs;
    cpu_reset(regs);
    cpu_start(regs);
    // The hash is taken before playback starts, so a mismatch here means the board began
    // differently, not that the inputs led it astray.
    result.power_on_matched = board_state_hash() == replay.power_on_hash;
    scored = recognise_high_score_game();
    if (scored != nullptr) {
        // A kept score whose length differs from the game's score size is left out, and the watch
        // is armed without one.
        if (replay.setup.kept_high_score && replay.setup.kept_high_score->size() == scored->size)
            arm_high_score_watch(*scored, std::span<const uint8_t>(*replay.setup.kept_high_score));
        else
            arm_high_score_watch(*scored, std::nullopt);
    }
    start_playback(playback, replay);
    next_tick_at = next_playback_tick(playback).value_or(0);
    // A replay with no ticks never starts the CPU loop, so the scores are read straight from the
    // power-on state.
    if (next_tick_at == 0) {
        take_scores();
    } else {
        cpu_call_host_at(next_tick_at);
        (void)cpu_run_on();
    }

    host_work = host_own_work;
    input_port_seam = own_seam;
    cpu_idle_after(own_budget);
    disarm_high_score_watch();
    result.frames = playback.frames;
    result.checkpoints = replay.checkpoints.size();
    result.matched = playback.checkpoints_matched;
    result.diverged_at = playback.diverged_at;
    // A wrong start with no failed checkpoint is reported as frame 0, so callers that look only at
    // diverged_at still see it.
    if (!result.power_on_matched && !result.diverged_at) result.diverged_at = 0;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome = nullptr;
    return result;
}

namespace {

std::string bcd_text(const std::vector<uint8_t>& bytes) {
    std::string text;
    // The low byte comes first in RAM, so the bytes are printed backwards: 0x50, 0x12 gives
    // "1250".
    for (auto b = bytes.rbegin(); b != bytes.rend(); ++b) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%X%X", *b >> 4, *b & 0xF);
        text += digits;
    }
    return text;
}

}  // namespace

std::vector<std::string> outcome_lines(const ReplayOutcome& o) {
    char play[32];
    // Whole seconds only: 5430 frames give 90, shown as 1:30, and the odd 30 frames are dropped.
    const uint32_t seconds = o.frames / 60;
    std::snprintf(play, sizeof play, "%u:%02u", seconds / 60, seconds % 60);
    std::string first = std::to_string(o.frames) + " frames (" + play + " of play), ";
    if (o.all_matched())
        first += "every checkpoint matched (" + std::to_string(o.checkpoints) + ")";
    else
        first += std::to_string(o.matched) + " of " + std::to_string(o.checkpoints) + " checkpoints matched";
    std::vector<std::string> lines{first};
    if (o.score || o.high_score) {
        std::string scores;
        if (o.score) scores = "score " + bcd_text(*o.score);
        if (o.high_score) scores += (scores.empty() ? "" : ", ") + std::string("high score ") + bcd_text(*o.high_score);
        lines.push_back(scores);
    }
    return lines;
}
