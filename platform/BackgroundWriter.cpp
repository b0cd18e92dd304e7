/*
 * Queues file contents under a mutex and lets a short-lived thread write them to disk. A write
 * replaces the waiting job for the same path or appends a new one, and starts a thread when none
 * is running. The thread pops jobs until the queue is empty, storing a result and calling wake
 * after each. The owner and the thread share all of this through one State.
 */
#include "platform/BackgroundWriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/base/Log.h"

namespace platform {

// Held by shared_ptr, with a copy in the thread, so a thread detached by the destructor still has
// valid state to finish with.
struct BackgroundWriter::State {
    struct Job {
        std::string path;
        std::vector<uint8_t> bytes;
        ChunkWriter writer;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    bool running = false; // a writer thread exists and has not yet seen the queue empty
    std::thread thread;
    std::vector<Result> results;
    std::function<void()> wake;
    ChunkWriter chunkWriter;

    Result perform(const Job& job) {
        Result r{job.path, false, {}};
        r.ok = writeFileAtomic(job.path, job.bytes.data(), job.bytes.size(), &r.error, job.writer);
        return r;
    }
};

BackgroundWriter::BackgroundWriter(std::function<void()> wake) : state_(std::make_shared<State>()) {
    state_->wake = std::move(wake);
}

BackgroundWriter::~BackgroundWriter() {
    if (flush(kExitLimit)) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    eng::log("BackgroundWriter: a write is still running after %lld ms; it finishes on its own",
             static_cast<long long>(kExitLimit.count()));
    // Destroying a joinable std::thread would terminate the program.
    if (state_->thread.joinable()) state_->thread.detach();
}

void BackgroundWriter::write(std::string path, std::vector<uint8_t> bytes) {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    bool replaced = false;
    // A job being written has already left the queue, so a newer version of it is queued
    // separately. With a and b waiting, a new a keeps its place before b.
    for (State::Job& job : s.queue) {
        if (job.path != path) continue;
        job.bytes = std::move(bytes);
        job.writer = s.chunkWriter;
        replaced = true;
        break;
    }
    if (!replaced) s.queue.push_back({std::move(path), std::move(bytes), s.chunkWriter});
    if (s.running) return;
    // The previous thread has seen the queue empty and is returning.
    if (s.thread.joinable()) s.thread.join();
    s.running = true;
    try {
        s.thread = std::thread(run, state_);
    } catch (const std::system_error& e) {
        // No thread to be had: write here rather than not at all.
        s.running = false;
        eng::log("BackgroundWriter: no writer thread (%s); writing on the calling thread", e.what());
        while (!s.queue.empty()) {
            State::Job job = std::move(s.queue.front());
            s.queue.pop_front();
            s.results.push_back(s.perform(job));
        }
        lock.unlock();
        if (s.wake) s.wake();
    }
}

void BackgroundWriter::run(std::shared_ptr<State> state) {
    State& s = *state;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        // Checking the queue and clearing running under one hold of the mutex keeps write from
        // queueing a job that no thread would pick up.
        if (s.queue.empty()) {
            s.running = false;
            s.changed.notify_all();
            return;
        }
        State::Job job = std::move(s.queue.front());
        s.queue.pop_front();
        // Disk work runs unlocked, so write and takeResults needn't wait for it.
        lock.unlock();
        Result r = s.perform(job);
        lock.lock();
        s.results.push_back(std::move(r));
        lock.unlock();
        if (s.wake) s.wake();
        lock.lock();
    }
}

bool BackgroundWriter::flush(std::chrono::milliseconds limit) {
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.changed.wait_for(lock, limit, [&s] { return !s.running; })) return false;
    // Joining with the mutex held can't deadlock: once running is false, the thread doesn't lock
    // it again.
    if (s.thread.joinable()) s.thread.join();
    return true;
}

std::vector<BackgroundWriter::Result> BackgroundWriter::takeResults() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<Result> out;
    out.swap(state_->results);
    return out;
}

void BackgroundWriter::setChunkWriter(ChunkWriter writer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->chunkWriter = std::move(writer);
}

} // namespace platform
