// The window's input between frames. GLFW reports keys, characters and the mouse as they come;
// the panel's toolkit reads a key's state once a frame, so a key pressed and let go between two
// frames (a quick tap on Backspace at 15 frames a second) would never be seen. The events are
// queued instead and handed out a frame's worth at a time: everything waiting, up to a second
// change of a key (or mouse button) that already went down or up in the same frame, which waits
// for the next one. Every tap then shows as one frame down and one up, however slow the frames.
// Pure: the window feeds it.
#pragma once

#include <deque>
#include <vector>

namespace live {

struct InputEvent {
    enum class Kind { kKey, kChar, kMouseButton, kScroll, kFocus, kCursorEnter };
    Kind kind = Kind::kKey;
    int key = 0;  // kKey: the GLFW key; kMouseButton: the button
    int scancode = 0;
    int action = 0;  // GLFW_PRESS, GLFW_RELEASE, GLFW_REPEAT
    int mods = 0;
    unsigned codepoint = 0;  // kChar
    double x = 0.0, y = 0.0;  // kScroll offsets
    int state = 0;  // kFocus, kCursorEnter: focused or entered
    bool panel = true;  // from the window with the panel (not the output window)
};

class InputEventQueue {
public:
    void Push(const InputEvent& event) { waiting_.push_back(event); }
    // The events of the next frame, in the order they came.
    std::vector<InputEvent> NextFrame();
    bool Empty() const { return waiting_.empty(); }

private:
    std::deque<InputEvent> waiting_;
};

}  // namespace live
