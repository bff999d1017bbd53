/*
 * One thread takes jobs from the front of a shared queue while callers add at the back or wait for
 * it to drain. The writer and those waiting share one condition variable, so changes wake all of
 * them. With jobs queued, finish_writes returns only if a writer is running.
 */
#include "shell/saves/file_writer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

std::mutex queue_lock;
std::condition_variable queue_changed;
std::deque<std::function<void()>> queued;  // guarded by queue_lock, like the two below
bool job_running = false;
bool stopping = false;
std::thread writer;

// A job leaves the queue before it runs, so an empty queue alone does not mean its work is done.
bool all_written() { return queued.empty() && !job_running; }

void run_jobs() {
    std::unique_lock lock(queue_lock);
    for (;;) {
        queue_changed.wait(lock, [] { return stopping || !queued.empty(); });
        if (queued.empty()) return;  // stopping, with nothing left to write
        std::function<void()> job = std::move(queued.front());
        queued.pop_front();
        job_running = true;
        // Let go during the job, so write_later need not wait for the disk.
        lock.unlock();
        job();
        lock.lock();
        job_running = false;
        queue_changed.notify_all();
    }
}

}  // namespace

void start_file_writer() {
    // An earlier writer must have been stopped first: assigning over a joinable std::thread ends
    // the program.
    stopping = false;
    writer = std::thread(run_jobs);
    pthread_setname_np(writer.native_handle(), "file writer");
}

void write_later(std::function<void()> job) {
    {
        const std::lock_guard hold(queue_lock);
        queued.push_back(std::move(job));
    }
    queue_changed.notify_all();
}

void finish_writes() {
    std::unique_lock lock(queue_lock);
    queue_changed.wait(lock, all_written);
}

bool finish_writes_within(std::chrono::milliseconds limit) {
    std::unique_lock lock(queue_lock);
    return queue_changed.wait_for(lock, limit, all_written);
}

void stop_file_writer() {
    if (!writer.joinable()) return;
    {
        const std::lock_guard hold(queue_lock);
        stopping = true;
    }
    queue_changed.notify_all();
    writer.join();
}
