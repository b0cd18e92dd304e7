// Group commit of the board writes: the uploads that arrive while one transaction commits go
// into the next one together. Callers still wait for their own write to be committed, so an
// upload is answered only once it is stored, and the storage interface stays synchronous.
#pragma once

#include "storage.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace vk::server {

// One keep-best write; exactly one of the two uploads is meant.
struct BoardWrite {
    bool isScore = true;
    ScoreUpload score{};
    DistanceUpload distance{};
    int64_t id() const { return isScore ? score.id : distance.id; }

    // Filled by the commit.
    UpdateOutcome outcome = UpdateOutcome::NotBetter;
    std::exception_ptr error;
    std::binary_semaphore done{0};
};

class WriteBatcher {
public:
    // `commit` runs the writes of one group in one transaction, in order, and sets each outcome;
    // if it throws, every write of the group fails with that error.
    using Commit = std::function<void(const std::vector<BoardWrite*>&)>;

    explicit WriteBatcher(Commit commit, size_t maxGroup = 512)
        : commit_(std::move(commit)), maxGroup_(maxGroup), writer_([this] { run(); }) {}

    ~WriteBatcher() {
        {
            std::lock_guard lock(mu_);
            stopping_ = true;
        }
        ready_.notify_one();
        writer_.join();
    }

    WriteBatcher(const WriteBatcher&) = delete;
    WriteBatcher& operator=(const WriteBatcher&) = delete;

    // Blocks until the write is committed (or has failed, which rethrows here).
    UpdateOutcome submit(BoardWrite& w) {
        {
            std::lock_guard lock(mu_);
            queue_.push_back(&w);
        }
        ready_.notify_one();
        w.done.acquire();
        if (w.error) std::rethrow_exception(w.error);
        return w.outcome;
    }

private:
    void run() {
        std::vector<BoardWrite*> group;
        for (;;) {
            {
                std::unique_lock lock(mu_);
                ready_.wait(lock, [&] { return !queue_.empty() || stopping_; });
                if (queue_.empty()) return;
                const size_t n = std::min(queue_.size(), maxGroup_);
                group.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
                queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
            }
            try {
                commit_(group);
            } catch (...) {
                for (auto* w : group) w->error = std::current_exception();
            }
            for (auto* w : group) w->done.release();
        }
    }

    Commit commit_;
    size_t maxGroup_;
    std::mutex mu_;
    std::condition_variable ready_;
    std::vector<BoardWrite*> queue_;
    bool stopping_ = false;
    std::thread writer_;  // last: starts once the rest is built
};

}  // namespace vk::server
