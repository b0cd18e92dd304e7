// Work handed from worker threads to the main thread. The director drains the queue before each
// simulation step, so game code only ever runs on the main thread.
#pragma once
#include <functional>
#include <mutex>
#include <vector>

namespace eng {

class MainQueue {
public:
    static MainQueue& instance();
    // Thread-safe: queue fn to run on the main thread at the next drain.
    void post(std::function<void()> fn);
    // Main thread: runs everything queued so far (items posted while draining wait for the next drain).
    void drain();
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> items_;
};

} // namespace eng
