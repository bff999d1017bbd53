/*
 * Builds the start-up texts and hands each to write_console as one string, and holds the terminal
 * in raw mode while one key is awaited. The key wait saves the settings, raises raw_mode_on,
 * switches the terminal and blocks in poll; put_terminal_back undoes the switch, whether called
 * after the wait, at exit or from another thread.
 */
#include "shell/startup/console.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "shell/startup/console_streams.h"
#include "shell/startup/signals.h"

namespace {

constexpr const char* banner[] = {
    "Vexmoor Emulator v" VEXMOOR_VERSION ". \n",
    "Written by the Vexmoor developers.\n\n",
    "The ROM images that the games need are not part of this program:\n",
    "they belong to the makers of the original arcade games.\n",
    "For additional information read the readme.txt file\n\n\n",
    "Keyboard configuration: 3-insert coin,1/2 - start one or two player \n",
    "left and right arrows - moving the ship,control - fire\n",
    "F1/F2-pause and resume,Esc-exit to Dos,T - tilt\n\n",
    "Press any key to continue\n",
};

// The terminal settings to put back, written before raw_mode_on is set.
termios saved_terminal{};
std::atomic<bool> raw_mode_on{false};

// Until a byte comes (or end-of-file, or an error) or a stop signal does.
void read_one_byte() {
    pollfd waits[] = {{STDIN_FILENO, POLLIN, 0}, {stop_wake_fd(), POLLIN, 0}};
    // A negative stop_wake_fd leaves only standard input to watch.
    const nfds_t count = waits[1].fd >= 0 ? 2 : 1;
    for (;;) {
        if (poll(waits, count, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the input, so when both are ready the byte stays unread.
        if (count == 2 && waits[1].revents != 0) return;
        if (waits[0].revents != 0) break;
    }
    unsigned char byte;
    // Only an interrupted read is repeated; end-of-file returns 0 and ends the wait.
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

void clear_text_screen() {
    if (isatty(STDOUT_FILENO))
        write_console(ConsoleStream::output, "\033[H\033[2J");
}

void print_banner() {
    std::string text;
    for (const char* line : banner)
        text += line;
    write_console(ConsoleStream::output, text);
}

void wait_for_key() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
        read_one_byte();
        return;
    }
    // Keeps a second wait from registering the exit hook again.
    static bool exit_hook_set = false;
    if (!exit_hook_set) {
        std::atexit(put_terminal_back);
        exit_hook_set = true;
    }

    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C still ends
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Raised before the switch: an exit between the two lines still restores the terminal. The
    // release store publishes saved_terminal to the thread whose exchange sees true.
    raw_mode_on.store(true, std::memory_order_release);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);

    read_one_byte();

    put_terminal_back();
}

void put_terminal_back() {
    // The exchange lets one caller restore per wait; later calls find false and do nothing.
    // TCSAFLUSH also drops unread input, such as the rest of an arrow key's sequence.
    if (raw_mode_on.exchange(false, std::memory_order_acquire)) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
}

void print_step_notes(const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    std::string text = console_streams_shared() ? "\n" : "";
    for (const std::string& line : lines)
        text += line + "\n";
    write_console(ConsoleStream::errors, text);
}
