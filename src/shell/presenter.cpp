#include "shell/presenter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "board/picture.h"
#include "shell/display.h"

namespace {

// What the emulation thread hands over, guarded by inbox_lock.
struct Inbox {
    PicturePixels pixels{};      // the board's picture at the last hand-over, whole
    PictureRect changed{};       // what changed in it since the presenter last took it
    bool switch_mode = false;
    bool stop = false;
    bool has_work() const { return stop || switch_mode || !changed.empty(); }
};

std::mutex inbox_lock;
std::condition_variable inbox_filled;
Inbox inbox;

// The presenter's own copy of the picture: what it shows. Touched on its thread only.
PicturePixels shown{};
std::thread presenter;

void present_frames() {
    std::unique_lock lock(inbox_lock);
    for (;;) {
        inbox_filled.wait(lock, [] { return inbox.has_work(); });
        if (inbox.stop) return;
        const PictureRect changed = inbox.changed;
        const bool switch_mode = inbox.switch_mode;
        copy_rect(inbox.pixels, shown, changed);
        inbox.changed = {};
        inbox.switch_mode = false;
        lock.unlock();

        if (switch_mode) toggle_fullscreen(shown);  // shows the whole picture in the new mode
        else present_picture(shown, changed);

        lock.lock();
    }
}

}  // namespace

void start_presenter() {
    {
        // The first frame shows the board's picture whole, whatever was shown before.
        const std::lock_guard hold(inbox_lock);
        inbox = Inbox{};
        inbox.pixels = picture;
        inbox.changed = whole_picture;
    }
    (void)take_changes();
    presenter = std::thread(present_frames);
}

void hand_over_picture() {
    const PictureRect changed = take_changes();
    if (changed.empty()) return;
    {
        const std::lock_guard hold(inbox_lock);
        copy_rect(picture, inbox.pixels, changed);
        merge_into(inbox.changed, changed);
    }
    inbox_filled.notify_one();
}

void request_screen_mode_switch() {
    {
        const std::lock_guard hold(inbox_lock);
        inbox.switch_mode = true;
    }
    inbox_filled.notify_one();
}

void stop_presenter() {
    if (!presenter.joinable()) return;
    {
        const std::lock_guard hold(inbox_lock);
        inbox.stop = true;
    }
    inbox_filled.notify_one();
    presenter.join();
}
