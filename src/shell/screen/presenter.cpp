#include "shell/screen/presenter.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

#include "board/picture.h"
#include "shell/screen/display.h"
#include "shell/screen/lost_display.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the emulation thread hands over, guarded by inbox_lock.
struct Inbox {
    PicturePixels pixels{};      // the board's picture at the last hand-over, whole
    PictureRect changed{};       // what changed in it since the presenter last took it
    bool switch_mode = false;
    bool stop = false;
    std::string message;         // shown until message_until
    Clock::time_point message_until{};
    std::string lasting;         // shown while no message is due, until taken down
    bool message_posted = false;  // either, since the presenter last looked
    bool has_work() const { return stop || switch_mode || message_posted || !changed.empty(); }
};

std::mutex inbox_lock;
std::condition_variable inbox_filled;
Inbox inbox;

// The presenter's own copy of the picture: what it shows. Touched on its thread only.
PicturePixels shown{};
std::thread presenter;

// The lasting message last asked for, on the emulation thread, so that asking
// again for the same costs no lock.
std::string lasting_asked;

void present_frames() {
    std::string message_shown;  // on the screen now
    bool timed_shown = false;   // and it is a timed one, which goes at message_until
    std::unique_lock lock(inbox_lock);
    for (;;) {
        const auto work = [] { return inbox.has_work(); };
        if (!timed_shown) inbox_filled.wait(lock, work);
        else inbox_filled.wait_until(lock, inbox.message_until, work);  // then it goes
        if (inbox.stop) return;
        if (display_lost()) {
            lock.unlock();  // messages may still be posted meanwhile
            stop_here_if_display_lost();  // for good
        }
        const PictureRect changed = inbox.changed;
        const bool switch_mode = inbox.switch_mode;
        copy_rect(inbox.pixels, shown, changed);
        inbox.changed = {};
        inbox.switch_mode = false;
        inbox.message_posted = false;
        timed_shown = Clock::now() < inbox.message_until;
        const std::string& wanted = timed_shown ? inbox.message : inbox.lasting;
        const bool message_changes = wanted != message_shown;
        if (message_changes) message_shown = wanted;
        lock.unlock();

        if (message_changes) show_display_message(shown, message_shown);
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
    lasting_asked.clear();
    (void)take_changes();
    presenter = std::thread(present_frames);
    pthread_setname_np(presenter.native_handle(), "presenter");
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

void show_message(std::string_view text, std::chrono::milliseconds how_long) {
    {
        const std::lock_guard hold(inbox_lock);
        const Clock::time_point until = Clock::now() + how_long;
        if (inbox.message != text || until > inbox.message_until) inbox.message_until = until;
        inbox.message = text;
        inbox.message_posted = true;
    }
    inbox_filled.notify_one();
}

void set_lasting_message(std::string_view text) {
    if (text == lasting_asked) return;
    lasting_asked = text;
    {
        const std::lock_guard hold(inbox_lock);
        inbox.lasting = text;
        inbox.message_posted = true;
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
