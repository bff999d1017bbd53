// A pad's press to the board's controls, and a pad's plug-in to its first press
// seen, through the real SDL and the host's events' thread that services the pads
// (gamepad_input.h, host_events.h), with the stand-in for /dev/input
// (tests/e2e/evdev_stand_in.c) preloaded:
//
//   LD_PRELOAD=build/tests/e2e/evdev_stand_in.so build/bench/shell/pad_latency_bench
//
//   press      from the write of a button's press into the pad's device to the
//              moment the gamepad's set of controls holds fire, 400 presses at
//              times spread over the pads' idle wait; the goal is within 2 ms
//   plug-in    from the device node's appearance to fire held, the button pressed
//              again every 0.1 ms: 8 plug-ins; the goal is within a second
// Each prints the median, the 95th percentile and the most, in milliseconds.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/controls.h"
#include "shell/events/host_events.h"
#include "shell/input/gamepad_input.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int presses = 400;
constexpr int plug_ins = 8;

// An Xbox 360 pad as xpad makes it (tests/e2e/stand_in_pads.py has the three kinds).
void describe_pad(const fs::path& description) {
    std::ofstream out(description);
    out << "id 3 0x045e 0x028e 0x0114\nname Microsoft X-Box 360 pad\n"
           "key 304 305 307 308 310 311 314 315 316 317 318\n";
    for (int axis : {0, 1, 3, 4}) out << "abs " << axis << " -32768 32767 16 128 0 0\n";
    for (int axis : {2, 5}) out << "abs " << axis << " 0 255 0 0 0 0\n";
    out << "abs 16 -1 1 0 0 0 0\nabs 17 -1 1 0 0 0 0\n";
}

// The report into every queue of pad `number` (each open of it has its own).
void send_button(const fs::path& dir, int number, bool down) {
    const input_event events[2] = {{{0, 0}, EV_KEY, BTN_SOUTH, down ? 1 : 0}, {{0, 0}, EV_SYN, SYN_REPORT, 0}};
    const std::string prefix = "event" + std::to_string(number) + ".";
    // Oldest open first (eventN.K, K counting the opens), as the kernel hands an
    // event to its readers: SDL's own before the handle that wakes the host's events.
    std::vector<std::pair<unsigned long, fs::path>> queues;
    std::error_code error;
    for (const auto& queue : fs::directory_iterator(dir / "queues", error)) {
        const std::string name = queue.path().filename().string();
        if (name.rfind(prefix, 0) == 0) queues.emplace_back(std::stoul(name.substr(prefix.size())), queue.path());
    }
    std::sort(queues.begin(), queues.end());
    for (const auto& [k, queue] : queues) {
        const int fd = open(queue.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) continue;  // closed meanwhile
        if (write(fd, events, sizeof events) != static_cast<ssize_t>(sizeof events)) std::abort();
        close(fd);
    }
}

// How long until fire is `held` by the gamepad, from `since`; the most it waits
// is 5 s, and a wait that long is reported as such.
double ms_until_fire(bool held, Clock::time_point since) {
    const ControlSet fire = control_bit(Control::fire);
    while (((controls_held() & fire) != 0) != held) {
        if (Clock::now() - since > std::chrono::seconds(5)) break;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A pad plugged in: its description, then its node renamed into place.
void plug(const fs::path& dir, int number) {
    const fs::path node = dir / ("event" + std::to_string(number));
    describe_pad(node.string() + ".pad");
    const fs::path staged = dir / ("staged" + std::to_string(number));
    std::ofstream{staged};
    fs::rename(staged, node);
}

void unplug(const fs::path& dir, int number) { fs::remove(dir / ("event" + std::to_string(number))); }

// Plugged in, then the button pressed every 0.1 ms until the press is seen.
double ms_until_plugged_in(const fs::path& dir, int number) {
    const auto t0 = Clock::now();
    plug(dir, number);
    const ControlSet fire = control_bit(Control::fire);
    while ((controls_held() & fire) == 0 && Clock::now() - t0 < std::chrono::seconds(5)) {
        send_button(dir, number, true);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void report(const char* what, std::vector<double> ms, double goal) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2], p95 = ms[ms.size() * 95 / 100], most = ms.back();
    std::printf("%-8s %4zu: median %7.3f ms  p95 %7.3f ms  most %7.3f ms  (goal: within %.0f ms) %s\n", what,
                ms.size(), median, p95, most, goal, most <= goal ? "met" : "NOT MET");
}

}  // namespace

int main() {
    if (getenv("LD_PRELOAD") == nullptr || std::string(getenv("LD_PRELOAD")).find("evdev_stand_in") == std::string::npos) {
        std::fprintf(stderr, "pad_latency_bench: run with LD_PRELOAD=.../evdev_stand_in.so\n");
        return 2;
    }
    char scratch[] = "/tmp/vexmoor-pad-bench-XXXXXX";
    if (mkdtemp(scratch) == nullptr) return 1;
    const fs::path dir = scratch;
    setenv("PAD_DIR", scratch, 1);
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    setenv("SDL_HIDAPI_JOYSTICK_DISABLE_UDEV", "1", 1);
    setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
    start_host_events();
    start_gamepads();
    // Without udev, SDL watches the directory once its clock has passed its first
    // millisecond; a pad plugged in within the same second as its first scan waits
    // for that watch, at the service after next. Play starts later than that.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    std::vector<double> plugged;
    for (int n = 0; n < plug_ins; ++n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 37 * n));  // somewhere in the idle wait
        plugged.push_back(ms_until_plugged_in(dir, n));
        unplug(dir, n);
        (void)ms_until_fire(false, Clock::now());
    }

    (void)ms_until_plugged_in(dir, plug_ins);
    send_button(dir, plug_ins, false);
    (void)ms_until_fire(false, Clock::now());
    std::mt19937 spread(1);
    std::vector<double> pressed;
    for (int n = 0; n < presses; ++n) {
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + spread() % 1000));
        const auto t0 = Clock::now();
        send_button(dir, plug_ins, true);
        pressed.push_back(ms_until_fire(true, t0));
        send_button(dir, plug_ins, false);
        (void)ms_until_fire(false, Clock::now());
    }
    unplug(dir, plug_ins);

    report("press", pressed, 2);
    report("plug-in", plugged, 1000);
    fs::remove_all(dir);
    return 0;
}
