#include "live/input_events.h"

#include <GLFW/glfw3.h>

#include <set>

namespace live {

std::vector<InputEvent> InputEventQueue::NextFrame() {
    std::vector<InputEvent> frame;
    // Keys and buttons that went down or up in this frame: a second change of one of them
    // (its release, or a press after a release) waits for the next frame.
    std::set<std::pair<int, bool>> changed;
    while (!waiting_.empty()) {
        const InputEvent& e = waiting_.front();
        const bool isKey = e.kind == InputEvent::Kind::kKey;
        if ((isKey || e.kind == InputEvent::Kind::kMouseButton) && e.action != GLFW_REPEAT) {
            if (!changed.insert({e.key, isKey}).second) {
                break;
            }
        }
        frame.push_back(e);
        waiting_.pop_front();
    }
    return frame;
}

}  // namespace live
