/*
 * Drives and inspects a window from outside the test process by running X command-line programs.
 * The lookup, key and screenshot functions go through one runner, which returns a program's exit
 * status and its captured output. An id that the lookup prints is passed back as the window
 * argument of the key and screenshot calls. A screenshot arrives as a binary PPM on standard
 * output and is unpacked into RGB bytes.
 */
#include "x_tools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

extern char** environ;

// Output is drained to its end before the wait: a child that fills the pipe would block and never
// exit. A failed spawn, or a child ended by a signal, gives -1.
int run_tool(const std::vector<std::string>& args, std::string* output) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // xdotool warns about the focus of a server without a window manager.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // These pointers borrow the strings in args, and the null ends the list for the spawn.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds a write end open, the read below never sees end of file.
    close(pipe_fds[1]);

    std::string collected;
    char buffer[65536];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) collected.append(buffer, n);
    close(pipe_fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (output) *output = std::move(collected);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> find_window(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string out;
        // The anchors keep out longer titles that contain this one; of several matches the first
        // printed is taken.
        if (run_tool({"xdotool", "search", "--name", "^" + title + "$"}, &out) == 0) {
            std::istringstream ids(out);
            std::string id;
            if (ids >> id) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

void x_key_down(const std::string& window, const std::string& keysym) {
    run_tool({"xdotool", "keydown", "--window", window, keysym});
}

void x_key_up(const std::string& window, const std::string& keysym) {
    run_tool({"xdotool", "keyup", "--window", window, keysym});
}

uint32_t Screenshot::pixel(int x, int y) const {
    // Three bytes a pixel, row by row: at width 224, pixel (3, 2) starts at (2 * 224 + 3) * 3 =
    // 1353.
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
}

namespace {

// Reads one header field of a binary PPM, skipping white space and comments.
bool ppm_field(const std::string& data, size_t& pos, int& value) {
    while (pos < data.size()) {
        if (data[pos] == '#') {
            while (pos < data.size() && data[pos] != '\n') ++pos;
        } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
            ++pos;
        } else {
            break;
        }
    }
    size_t end = pos;
    while (end < data.size() && std::isdigit(static_cast<unsigned char>(data[end]))) ++end;
    // Six digits at most keep stoi within an int.
    if (end == pos || end - pos > 6) return false;
    value = std::stoi(data.substr(pos, end - pos));
    // Stops right after the digits, so that sample bytes that look like white space are not
    // skipped after the last field.
    pos = end;
    return true;
}

}  // namespace

std::optional<Screenshot> take_screenshot(const std::string& window) {
    std::string data;
    if (run_tool({"import", "-window", window, "-depth", "8", "ppm:-"}, &data) != 0) return std::nullopt;
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return std::nullopt;
    size_t pos = 2;
    Screenshot shot;
    int maxval = 0;
    if (!ppm_field(data, pos, shot.width) || !ppm_field(data, pos, shot.height) || !ppm_field(data, pos, maxval))
        return std::nullopt;
    ++pos;  // the single white-space byte before the samples
    // A 224x256 shot needs 172032 bytes; fewer is refused, more is ignored.
    const size_t bytes = static_cast<size_t>(shot.width) * shot.height * 3;
    if (maxval != 255 || data.size() < pos + bytes) return std::nullopt;
    shot.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                    data.begin() + static_cast<std::ptrdiff_t>(pos + bytes));
    return shot;
}
