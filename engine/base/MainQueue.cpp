/*
 * Collects callbacks under a mutex and runs them in posting order when drained.
 */
#include "engine/base/MainQueue.h"

namespace eng {

MainQueue& MainQueue::instance() {
    static MainQueue q;
    return q;
}

void MainQueue::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(fn));
}

void MainQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping the batch out lets callbacks post again without deadlocking on the mutex.
        batch.swap(items_);
    }
    for (auto& fn : batch) fn();
}

size_t MainQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

} // namespace eng
