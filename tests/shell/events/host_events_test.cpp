// The host's events' thread: each source's function called there when its
// descriptor is ready, the wake-ups, a source taken out, work run on the thread,
// and a wait that fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include "board/board_hooks.h"
#include "shell/events/host_events.h"

using namespace std::chrono_literals;

namespace {

// The sources are plain functions: each of these records into its own globals.
struct Record {
    int fd = -1;
    std::atomic<int> calls{0};
    std::atomic<bool> on_the_thread{true};  // every call on the thread of the host's events
    std::atomic<bool> hold{false};          // the call waits while this is set
    std::atomic<bool> inside{false};        // a call is under way
};
Record first, second, third;
std::atomic<int> wake_ups{0};

bool on_host_events_thread() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return std::strcmp(name, "host events") == 0;
}

void take(Record& r) {
    uint64_t count;
    (void)!read(r.fd, &count, sizeof count);
    if (!on_host_events_thread()) r.on_the_thread = false;
    r.inside = true;
    while (r.hold.load()) std::this_thread::sleep_for(1ms);
    r.calls.fetch_add(1);
    r.inside = false;
}

void take_first(short) { take(first); }
void take_second(short) { take(second); }
void take_third(short) { take(third); }
void count_wake_up() {
    if (!on_host_events_thread()) first.on_the_thread = false;
    wake_ups.fetch_add(1);
}

// Work run on the thread: where it ran, and whether a source's call was under way.
std::atomic<int> works{0};
std::atomic<bool> work_on_the_thread{true};
std::atomic<bool> work_beside_a_call{false};
void note_work() {
    if (!on_host_events_thread()) work_on_the_thread = false;
    if (first.inside) work_beside_a_call = true;
    works.fetch_add(1);
}

void make_ready(const Record& r) {
    const uint64_t one = 1;
    ASSERT_EQ(write(r.fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class HostEvents : public ::testing::Test {
protected:
    void SetUp() override {
        for (Record* r : {&first, &second, &third}) {
            r->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            ASSERT_GE(r->fd, 0);
            r->calls = 0;
            r->on_the_thread = true;
            r->hold = false;
        }
        wake_ups = 0;
        works = 0;
        work_on_the_thread = true;
        work_beside_a_call = false;
        start_host_events();
    }
    void TearDown() override {
        for (Record* r : {&first, &second, &third}) {
            r->hold = false;
            remove_host_event_source(r->fd);
            close(r->fd);
        }
        stop_host_events();
    }
};

TEST_F(HostEvents, EachSourceIsCalledOnTheThreadWhenItsDescriptorIsReady) {
    add_host_event_source({first.fd, take_first, nullptr});
    add_host_event_source({second.fd, take_second, nullptr});
    make_ready(first);
    ASSERT_TRUE(wait_for([] { return first.calls == 1; }));
    EXPECT_EQ(second.calls, 0);
    make_ready(second);
    ASSERT_TRUE(wait_for([] { return second.calls == 1; }));
    make_ready(first);
    ASSERT_TRUE(wait_for([] { return first.calls == 2; }));
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(first.on_the_thread);
    EXPECT_TRUE(second.on_the_thread);
}

TEST_F(HostEvents, EveryWakeUpCallsAfterWake) {
    add_host_event_source({first.fd, take_first, count_wake_up});
    ASSERT_TRUE(wait_for([] { return wake_ups >= 1; }));  // the addition wakes the thread
    const int before = wake_ups;
    wake_host_events();
    ASSERT_TRUE(wait_for([&] { return wake_ups > before; }));
    EXPECT_EQ(first.calls, 0) << "a wake-up is not the descriptor's readiness";
    EXPECT_TRUE(first.on_the_thread);
}

TEST_F(HostEvents, NoCallComesOnceASourceIsTakenOut) {
    add_host_event_source({first.fd, take_first, nullptr});
    add_host_event_source({second.fd, take_second, nullptr});
    first.hold = true;
    make_ready(first);
    ASSERT_TRUE(wait_for([] { return first.inside.load(); }));
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        remove_host_event_source(first.fd);
        removed = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(removed) << "returned while the source's call was under way";
    first.hold = false;
    remover.join();
    EXPECT_EQ(first.calls, 1);
    // Ready again, then the other source: once the other's call has come, a round
    // without the one taken out has passed.
    make_ready(first);
    make_ready(second);
    ASSERT_TRUE(wait_for([] { return second.calls == 1; }));
    EXPECT_EQ(first.calls, 1);
    // A source added again is polled again.
    add_host_event_source({first.fd, take_first, nullptr});
    ASSERT_TRUE(wait_for([] { return first.calls == 2; }));
}

TEST_F(HostEvents, WorkRunsOnTheThreadBetweenItsCallsAndIsWaitedFor) {
    ASSERT_TRUE(run_on_host_events(note_work));
    EXPECT_EQ(works, 1) << "returned before the work had run";
    add_host_event_source({first.fd, take_first, nullptr});
    first.hold = true;
    make_ready(first);
    ASSERT_TRUE(wait_for([] { return first.inside.load(); }));
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        returned = run_on_host_events(note_work);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(works, 1) << "ran while a source's call was under way";
    first.hold = false;
    asker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(works, 2);
    EXPECT_TRUE(work_on_the_thread);
    EXPECT_FALSE(work_beside_a_call);
}

TEST_F(HostEvents, NoWorkRunsOnceTheThreadHasEnded) {
    stop_host_events();
    EXPECT_FALSE(run_on_host_events(note_work));
    EXPECT_EQ(works, 0);
    start_host_events();  // started again, it runs work again
    EXPECT_TRUE(run_on_host_events(note_work));
    EXPECT_EQ(works, 1);
}

TEST_F(HostEvents, SourcesComeAndGoWhileOthersAreCalled) {
    add_host_event_source({third.fd, take_third, nullptr});
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done) {
            make_ready(third);
            std::this_thread::sleep_for(200us);
        }
    });
    for (int k = 0; k < 200; ++k) {
        add_host_event_source({first.fd, take_first, count_wake_up});
        make_ready(first);
        remove_host_event_source(first.fd);
    }
    done = true;
    feeder.join();
    const int calls = first.calls;
    const int third_calls = third.calls;
    make_ready(first);
    make_ready(third);
    ASSERT_TRUE(wait_for([&] { return third.calls > third_calls; }));
    EXPECT_EQ(first.calls, calls);
    EXPECT_TRUE(first.on_the_thread && third.on_the_thread);
}

// More descriptors than the process may have make poll fail (EINVAL): the thread
// reports it and asks the run to stop, until it is ended. In a process of its own.
TEST(HostEventsDeathTest, AFailedWaitIsReportedAndAsksTheRunToStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fail_the_wait = [] {
        const rlimit few{16, 16};
        setrlimit(RLIMIT_NOFILE, &few);
        first.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        close_requested = false;
        for (int k = 0; k < 20; ++k) add_host_event_source({first.fd, take_first, nullptr});
        start_host_events();
        const bool reported = wait_for([] { return host_events_failure() != nullptr; });
        const bool stopped = wait_for([] { return close_requested.load(); });
        remove_host_event_source(first.fd);  // returns: the thread polls no more
        const bool work_refused = !run_on_host_events(note_work) && works == 0;
        stop_host_events();
        const bool why = reported && std::string(host_events_failure()) == host_events_wait_failure;
        _exit(why && stopped && work_refused && first.calls == 0 ? 0 : 1);
    };
    EXPECT_EXIT(fail_the_wait(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
