// The projector's window: borderless, filling a monitor (or at a given geometry), showing the
// output alone over black. Its context shares objects with the control window's, so it shows
// the very texture the plugin rendered into for the control window's preview: the plugin
// renders once a frame, whatever the number of windows. A fence set after the frame in the
// control window's context orders the drawing here after it.
#pragma once

#include "live/output_view.h"

#include <string>

struct GLFWwindow;

namespace live {

struct OutputPlace {
    bool geometry = false;  // the rectangle below; otherwise the whole of `monitor`
    int monitor = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

class OutputWindow {
public:
    OutputWindow() = default;
    ~OutputWindow();  // Close()
    OutputWindow(const OutputWindow&) = delete;
    OutputWindow& operator=(const OutputWindow&) = delete;

    // Opens the window sharing `control`'s objects (GLFW started, `control` current before and
    // after). False with a message: no such monitor, no window.
    bool Open(GLFWwindow* control, const OutputPlace& place, bool vsync, std::string* error);
    void Close();
    bool IsOpen() const { return window_ != nullptr; }
    GLFWwindow* Window() const { return window_; }

    // Shows `texture` (the frame just rendered in `control`'s context), fitted to the window,
    // and makes `control` current again. `shotPath`: the window's picture is also written there
    // before it is shown (empty: none); false with a message when it cannot be.
    bool Show(GLFWwindow* control, unsigned texture, int width, int height,
              const std::string& shotPath, std::string* error);

private:
    GLFWwindow* window_ = nullptr;
    OutputView view_;
};

}  // namespace live
