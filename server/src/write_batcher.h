// Group commit of the board writes: the uploads that arrive while one transaction commits go
// into the next one together. A write is reported done only once it is committed, either to a
// callback on the writer thread (so no thread waits per upload) or to a caller that blocks.
#pragma once

#include "storage.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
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
    WriteDone done;
};

inline BoardWrite scoreWrite(const ScoreUpload& u) {
    BoardWrite w;
    w.score = u;
    return w;
}

inline BoardWrite distanceWrite(const DistanceUpload& u) {
    BoardWrite w;
    w.isScore = false;
    w.distance = u;
    return w;
}

class WriteBatcher {
public:
    // `commit` runs the writes of one group in one transaction, in order, and sets each outcome;
    // if it throws, every write of the group fails with that error.
    using Commit = std::function<void(const std::vector<BoardWrite*>&)>;

    explicit WriteBatcher(Commit commit, size_t maxGroup = 512)
        : commit_(std::move(commit)), maxGroup_(maxGroup), writer_([this] { run(); }) {}

    // Commits what is queued, then stops.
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

    // Queues the write; `w.done` runs on the writer thread once it is committed or has failed.
    void post(BoardWrite&& w) {
        bool wake;
        {
            std::lock_guard lock(mu_);
            wake = queue_.empty() && idle_;
            queue_.push_back(std::move(w));
        }
        // A busy writer takes the queue when its commit ends; only an idle one needs a wake-up.
        if (wake) ready_.notify_one();
    }

    // Blocks until the write is committed (or has failed, which rethrows here).
    UpdateOutcome submit(BoardWrite&& w) {
        std::promise<UpdateOutcome> result;
        auto future = result.get_future();
        w.done = [&result](UpdateOutcome outcome, std::exception_ptr error) {
            if (error) result.set_exception(error);
            else result.set_value(outcome);
        };
        post(std::move(w));
        return future.get();
    }

private:
    void run() {
        std::vector<BoardWrite> group;
        std::vector<BoardWrite*> refs;
        for (;;) {
            {
                std::unique_lock lock(mu_);
                idle_ = true;
                ready_.wait(lock, [&] { return !queue_.empty() || stopping_; });
                idle_ = false;
                if (queue_.empty()) return;
                group.clear();
                if (queue_.size() <= maxGroup_) {
                    group.swap(queue_);
                } else {
                    auto cut = queue_.begin() + static_cast<std::ptrdiff_t>(maxGroup_);
                    group.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(cut));
                    queue_.erase(queue_.begin(), cut);
                }
            }
            refs.clear();
            for (auto& w : group) refs.push_back(&w);
            try {
                commit_(refs);
            } catch (...) {
                for (auto& w : group) w.error = std::current_exception();
            }
            for (auto& w : group) {
                try {
                    if (w.done) w.done(w.outcome, w.error);
                } catch (...) {
                    // A reply that cannot be delivered must not stop the writer.
                }
                w.done = nullptr;
            }
        }
    }

    Commit commit_;
    size_t maxGroup_;
    std::mutex mu_;
    std::condition_variable ready_;
    std::vector<BoardWrite> queue_;
    bool idle_ = false;
    bool stopping_ = false;
    std::thread writer_;  // last: starts once the rest is built
};

}  // namespace vk::server
