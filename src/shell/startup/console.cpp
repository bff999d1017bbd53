#include "shell/startup/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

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

// The terminal settings to put back, and whether raw mode is on. Signal handlers
// read both, so they are written before the handlers are installed.
termios saved_terminal{};
volatile sig_atomic_t raw_mode_on = 0;

constexpr int restore_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[std::size(restore_signals)];

void restore_terminal() {
    if (raw_mode_on) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal);
        raw_mode_on = 0;
    }
}

// Puts the terminal back, then lets the signal do what it would have done.
extern "C" void restore_and_reraise(int sig) {
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Whether standard output and standard error are the same open file.
bool errors_go_with_output() {
    struct stat out {}, err {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

void read_one_byte() {
    unsigned char byte;
    while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace

void clear_text_screen() {
    if (isatty(STDOUT_FILENO))
        std::fputs("\033[H\033[2J", stdout);
}

void print_banner() {
    for (const char* text : banner)
        std::fputs(text, stdout);
    std::fflush(stdout);
}

void wait_for_key() {
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
        read_one_byte();
        return;
    }
    static bool exit_hook_set = false;
    if (!exit_hook_set) {
        std::atexit(restore_terminal);
        exit_hook_set = true;
    }

    // A signal the program was started with ignored (nohup, a shell's background
    // job) must stay ignored: it gets no handler, so it cannot end the program.
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    bool handled[std::size(restore_signals)] = {};
    for (size_t k = 0; k < std::size(restore_signals); ++k) {
        if (sigaction(restore_signals[k], nullptr, &previous_actions[k]) != 0)
            continue;
        const bool ignored =
            !(previous_actions[k].sa_flags & SA_SIGINFO) && previous_actions[k].sa_handler == SIG_IGN;
        if (!ignored)
            handled[k] = sigaction(restore_signals[k], &action, nullptr) == 0;
    }

    termios raw = saved_terminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C still ends
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_mode_on = 1;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);

    read_one_byte();

    restore_terminal();
    for (size_t k = 0; k < std::size(restore_signals); ++k)
        if (handled[k])
            sigaction(restore_signals[k], &previous_actions[k], nullptr);
}

void print_step_notes(const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    std::fflush(stdout);
    std::string text = errors_go_with_output() ? "\n" : "";
    for (const std::string& line : lines)
        text += line + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
