#include "live/input_events.h"

#include <GLFW/glfw3.h>

#include <set>

namespace live {

std::vector<InputEvent> InputEventQueue::NextFrame() {
    std::vector<InputEvent> frame;
    std::set<std::pair<int, int>> pressed;  // (key or button, kind) pressed in this frame
    while (!waiting_.empty()) {
        const InputEvent& e = waiting_.front();
        const bool isKey = e.kind == InputEvent::Kind::kKey;
        const bool isButton = e.kind == InputEvent::Kind::kMouseButton;
        if (isKey || isButton) {
            const std::pair<int, int> id(e.key, isKey ? 0 : 1);
            // A release (or a second press) of what this frame pressed waits for the next one.
            if (pressed.count(id) && e.action != GLFW_REPEAT) {
                break;
            }
            if (e.action == GLFW_PRESS) {
                pressed.insert(id);
            }
        }
        frame.push_back(e);
        waiting_.pop_front();
    }
    return frame;
}

}  // namespace live
