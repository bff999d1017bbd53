/*
 * Ends the process when an X connection breaks: one thread wins the flag and runs the stored last
 * words, while others that arrive sleep until the exit.
 */
#include "shell/screen/display_loss.h"

#include <X11/Xlib.h>

#include <atomic>

#include <unistd.h>

namespace {

std::atomic<bool> lost{false};
std::atomic<LastWords> last_words_set{nullptr};

[[noreturn]] void wait_for_the_end() {
    for (;;) pause();
}

int on_lost_connection(Display*) { meet_lost_display(); }

}  // namespace

void meet_lost_display() {
    if (lost.exchange(true)) wait_for_the_end();
    if (const LastWords last_words = last_words_set.load()) last_words();
    _exit(1);
}

void watch_for_display_loss(LastWords last_words) {
    // Stored first, so the handler finds them from its first call.
    last_words_set.store(last_words);
    XSetIOErrorHandler(on_lost_connection);
}

bool display_lost() { return lost.load(); }

void stop_here_if_display_lost() {
    if (display_lost()) wait_for_the_end();
}
