/*
 * Carries events from the pushing threads to the draining one under a single mutex, which also
 * guards the dropped count.
 */
#include "live/control_queue.h"

#include <chrono>

namespace live {

double ControlSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ControlQueue::Push(ControlEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With capacity 0 the empty check ends the loop, and the new event still goes in.
    while (events_.size() >= capacity_ && !events_.empty()) {
        events_.pop_front();
        ++dropped_;
    }
    events_.push_back(std::move(event));
}

std::vector<ControlEvent> ControlQueue::Drain() {
    std::deque<ControlEvent> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap keeps the lock short: the vector is built after its release.
        taken.swap(events_);
    }
    return std::vector<ControlEvent>(std::make_move_iterator(taken.begin()),
                                     std::make_move_iterator(taken.end()));
}

long ControlQueue::Dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

}  // namespace live
