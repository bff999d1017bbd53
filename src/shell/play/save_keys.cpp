#include "shell/play/save_keys.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "board/board_snapshot.h"
#include "board/picture.h"
#include "board/sound_triggers.h"
#include "shell/input/keyboard_input.h"
#include "shell/saves/file_writer.h"
#include "shell/saves/screenshot.h"
#include "shell/saves/state_files.h"
#include "shell/screen/presenter.h"
#include "shell/startup/rom_sets.h"

namespace {

int slot = 0;  // the current slot, for this run

// The newest state saved to each slot that its job on the writer's thread has not
// yet finished with: a load takes it rather than the file, so that it never waits
// behind a slow disk. Set here; cleared by that job once the save is done (on the
// disk, or refused, when the file is again what the slot holds).
std::mutex unwritten_lock;
std::shared_ptr<const BoardSnapshot> unwritten[state_slots];  // guarded by unwritten_lock

std::shared_ptr<const BoardSnapshot> unwritten_state(int n) {
    const std::lock_guard hold(unwritten_lock);
    return unwritten[n];
}

const char* set_name() { return rom_sets[game_variant].name; }

std::string in_slot(const char* what, int n) { return what + std::to_string(n); }

void save_state() {
    auto snapshot = std::make_shared<BoardSnapshot>();
    take_board_snapshot(*snapshot);
    {
        const std::lock_guard hold(unwritten_lock);
        unwritten[slot] = snapshot;
    }
    write_later([snapshot, n = slot] {
        const SaveResult result = save_state_slot(set_name(), n, *snapshot);
        {
            const std::lock_guard hold(unwritten_lock);
            if (unwritten[n] == snapshot) unwritten[n].reset();  // else a newer save waits
        }
        show_message(result.saved ? in_slot("saved to slot ", n) : std::string("could not save: ") + result.reason);
    });
}

// The slot's newest state: one still waiting to be written, or else the file. A
// refused or missing file changes nothing. A loaded state: the effects playing now
// stop, the board becomes the state, the looping effects it has switched on sound
// again, and the whole picture goes to the screen. What saves cut short left in
// the directory is swept on the writer's thread, after the saves queued before.
void load_state() {
    if (going_back_refused != nullptr) {
        show_message(going_back_refused);
        return;
    }
    BoardSnapshot snapshot;
    LoadVerdict verdict = LoadVerdict::loaded;
    if (const std::shared_ptr<const BoardSnapshot> waiting = unwritten_state(slot))
        snapshot = *waiting;
    else
        verdict = load_state_slot(set_name(), slot, snapshot);
    write_later(sweep_state_directory);
    if (verdict == LoadVerdict::missing) {
        show_message(in_slot("no state in slot ", slot));
        return;
    }
    if (verdict != LoadVerdict::loaded) {
        show_message(std::string("state refused: ") + load_reason(verdict));
        return;
    }
    stop_all_effects();
    (void)put_board_snapshot(snapshot);  // fits: the read checked it, or it is this run's
    restart_held_loops();
    mark_all_changed();
    show_message(in_slot("loaded slot ", slot));
}

void save_screenshot_now() {
    auto copy = std::make_shared<PictureCopy>();
    copy_picture(*copy);
    write_later([copy, when = std::time(nullptr)] {
        const ScreenshotResult result = save_screenshot(set_name(), *copy, when);
        show_message(result.saved ? std::string("screenshot saved") : "could not save screenshot: " + result.reason);
    });
}

}  // namespace

const char* going_back_refused = nullptr;

void act_on_save_keys() {
    if (take_host_key_press(HostKey::next_slot)) {
        slot = (slot + 1) % state_slots;
        show_message(in_slot("slot ", slot));
    }
    if (take_host_key_press(HostKey::save_state)) save_state();
    if (take_host_key_press(HostKey::load_state)) load_state();
    if (take_host_key_press(HostKey::screenshot)) save_screenshot_now();
}
