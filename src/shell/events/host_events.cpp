#include "shell/events/host_events.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "board/board_hooks.h"

namespace {

// A source as added, with a number of its own: a descriptor closed and opened
// again between a round's poll and its calls is another source.
struct Added {
    HostEventSource source;
    uint64_t id = 0;
};

std::mutex lock;
std::condition_variable changed;
std::vector<Added> sources;  // guarded by lock, like the four below
uint64_t last_id = 0;
uint64_t calling = 0;        // the source whose function runs now, 0 for none
bool polling = false;        // the thread runs its rounds
bool stopping = false;
int wake_fd = -1;  // an eventfd: the stop, the wake-ups and the work asked for
// Work asked to run on the thread (run_on_host_events), and the count of works done,
// each caller waiting for its own number.
std::vector<void (*)()> work_asked;
uint64_t works_asked = 0;
uint64_t works_done = 0;
std::thread thread;
std::atomic<const char*> failure{nullptr};

template <typename Match>
std::vector<Added>::iterator find_source(Match match) {
    return std::find_if(sources.begin(), sources.end(), match);
}

// The source's function, unless it was taken out meanwhile: marked as under way, so
// that taking it out waits for its end.
template <typename Call>
void call_source(uint64_t id, Call call) {
    HostEventSource source;
    {
        const std::lock_guard hold(lock);
        const auto found = find_source([id](const Added& a) { return a.id == id; });
        if (found == sources.end()) return;
        source = found->source;
        calling = id;
    }
    call(source);
    {
        const std::lock_guard hold(lock);
        calling = 0;
    }
    changed.notify_all();
}

// A descriptor closed while still a source would make every poll return at once:
// it is no source any more.
void drop_closed(uint64_t id) {
    {
        const std::lock_guard hold(lock);
        const auto found = find_source([id](const Added& a) { return a.id == id; });
        if (found != sources.end()) sources.erase(found);
    }
    changed.notify_all();
}

// The work asked for, in the order asked, each counted done as it returns.
void run_work_asked() {
    for (;;) {
        void (*work)();
        {
            const std::lock_guard hold(lock);
            if (work_asked.empty()) return;
            work = work_asked.front();
            work_asked.erase(work_asked.begin());
        }
        work();
        {
            const std::lock_guard hold(lock);
            ++works_done;
        }
        changed.notify_all();
    }
}

void take_wake_ups() {
    uint64_t count;
    (void)!read(wake_fd, &count, sizeof count);
    run_work_asked();
    std::vector<uint64_t> woken;
    {
        const std::lock_guard hold(lock);
        for (const Added& a : sources)
            if (a.source.after_wake != nullptr) woken.push_back(a.id);
    }
    for (const uint64_t id : woken) call_source(id, [](const HostEventSource& s) { s.after_wake(); });
}

// After the wait failed nothing is taken any more: the run is asked to end, and the
// stop signals, unblocked in this thread alone, end the process as they would a
// program that never took them, until the thread is ended. The request is made
// again at every period of the ticks that no longer come: a run that starts after
// it clears interrupt_pending, and would otherwise wait for a tick for ever.
void give_up() {
    sigset_t every;
    sigfillset(&every);
    pthread_sigmask(SIG_UNBLOCK, &every, nullptr);
    std::unique_lock hold(lock);
    polling = false;
    changed.notify_all();
    do {
        hold.unlock();
        report_host_events_failure(host_events_wait_failure);
        hold.lock();
    } while (!changed.wait_for(hold, std::chrono::milliseconds(8), [] { return stopping; }));
}

// One round: the wake-ups first, then every source that is ready, in the order they
// were added.
void take_host_events() {
    pthread_setname_np(pthread_self(), "host events");
    std::vector<pollfd> waits;
    std::vector<uint64_t> ids;  // the source of each wait after the first
    for (;;) {
        waits.assign(1, pollfd{wake_fd, POLLIN, 0});
        ids.assign(1, 0);
        {
            const std::lock_guard hold(lock);
            if (stopping) break;
            for (const Added& a : sources) {
                waits.push_back(pollfd{a.source.fd, POLLIN, 0});
                ids.push_back(a.id);
            }
        }
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) continue;
            give_up();
            return;
        }
        if (waits[0].revents != 0) take_wake_ups();
        for (size_t k = 1; k < waits.size(); ++k) {
            const pollfd ready = waits[k];
            if (ready.revents & POLLNVAL) drop_closed(ids[k]);
            else if (ready.revents != 0) call_source(ids[k], [&](const HostEventSource& s) { s.take(ready.revents); });
        }
    }
    const std::lock_guard hold(lock);
    polling = false;
    changed.notify_all();
}

}  // namespace

void start_host_events() {
    {
        const std::lock_guard hold(lock);
        if (thread.joinable()) return;
        if (wake_fd < 0) wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd >= 0) {
            try {
                stopping = false;
                polling = true;
                thread = std::thread(take_host_events);  // its first round waits for this lock
            } catch (const std::system_error&) {
                polling = false;
            }
        }
    }
    if (!thread.joinable()) {
        report_host_events_failure(host_events_wait_failure);
        return;
    }
    static const bool ended_at_exit = [] { return std::atexit(stop_host_events) == 0; }();
    (void)ended_at_exit;
}

void add_host_event_source(HostEventSource source) {
    {
        const std::lock_guard hold(lock);
        sources.push_back(Added{source, ++last_id});
    }
    wake_host_events();
}

void remove_host_event_source(int fd) {
    std::unique_lock hold(lock);
    const auto found = find_source([fd](const Added& a) { return a.source.fd == fd; });
    if (found == sources.end()) return;
    const uint64_t id = found->id;
    sources.erase(found);
    if (std::this_thread::get_id() == thread.get_id()) return;
    changed.wait(hold, [id] { return calling != id || !polling; });
}

bool run_on_host_events(void (*work)()) {
    std::unique_lock hold(lock);
    if (std::this_thread::get_id() == thread.get_id()) {
        hold.unlock();
        work();
        return true;
    }
    if (!polling) return false;
    work_asked.push_back(work);
    const uint64_t number = ++works_asked;
    hold.unlock();
    wake_host_events();
    hold.lock();
    changed.wait(hold, [number] { return works_done >= number || !polling; });
    if (works_done >= number) return true;
    // The thread ended before it came to this work: it is not run at all.
    const auto left = std::find(work_asked.begin(), work_asked.end(), work);
    if (left != work_asked.end()) {
        work_asked.erase(left);
        --works_asked;
    }
    return false;
}

void wake_host_events() {
    if (wake_fd < 0) return;
    const uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
}

void report_host_events_failure(const char* reason) {
    const char* none = nullptr;
    (void)failure.compare_exchange_strong(none, reason);
    request_stop();
}

const char* host_events_failure() { return failure.load(); }

void stop_host_events() {
    {
        const std::lock_guard hold(lock);
        if (!thread.joinable()) return;
        stopping = true;
    }
    changed.notify_all();
    wake_host_events();
    thread.join();
}
