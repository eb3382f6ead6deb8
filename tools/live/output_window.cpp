#include "live/output_window.h"

#include "fxhost/png_io.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace live {

OutputWindow::~OutputWindow() { Close(); }

bool OutputWindow::Open(GLFWwindow* control, const OutputPlace& place, bool vsync,
                        std::string* error) {
    int x = place.x, y = place.y, w = place.width, h = place.height;
    if (!place.geometry) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        if (place.monitor < 0 || place.monitor >= count) {
            *error = "--output-window " + std::to_string(place.monitor) + ": the display has " +
                     std::to_string(count) + " monitor(s), numbered from 0";
            return false;
        }
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[place.monitor]);
        glfwGetMonitorPos(monitors[place.monitor], &x, &y);
        w = mode ? mode->width : 0;
        h = mode ? mode->height : 0;
        if (w < 1 || h < 1) {
            *error = "--output-window: monitor " + std::to_string(place.monitor) +
                     " reports no picture size";
            return false;
        }
    }
    // Borderless and placed before it is shown: no window manager gets to move it first.
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    window_ = glfwCreateWindow(w, h, "tidewash-live output", nullptr, control);
    glfwDefaultWindowHints();
    if (!window_) {
        *error = "cannot open the output window";
        return false;
    }
    glfwSetWindowPos(window_, x, y);
    glfwShowWindow(window_);
    glfwMakeContextCurrent(window_);
    // The projector's window waits for its display; the control window does not wait too.
    glfwSwapInterval(vsync ? 1 : 0);
    const bool made = view_.Create(false);
    glfwMakeContextCurrent(control);
    if (!made) {
        *error = "cannot build the output window's drawing program";
        Close();
        return false;
    }
    return true;
}

void OutputWindow::Close() {
    if (!window_) {
        return;
    }
    GLFWwindow* previous = glfwGetCurrentContext();
    glfwMakeContextCurrent(window_);
    view_.Release();
    glfwMakeContextCurrent(previous == window_ ? nullptr : previous);
    glfwDestroyWindow(window_);
    window_ = nullptr;
}

bool OutputWindow::Show(GLFWwindow* control, unsigned texture, int width, int height,
                        const std::string& shotPath, std::string* error) {
    if (!window_) {
        return true;
    }
    // The frame's commands go before anything this context does with their result.
    GLsync rendered = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    glfwMakeContextCurrent(window_);
    glWaitSync(rendered, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(rendered);
    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(window_, &fbWidth, &fbHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    view_.Draw(texture, width, height, fbWidth, fbHeight, ViewRect{0, 0, fbWidth, fbHeight});
    bool ok = true;
    if (!shotPath.empty()) {
        fxhost::ImageRGBA8 picture(fbWidth, fbHeight);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, fbWidth, fbHeight, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        ok = fxhost::WritePng(shotPath, picture, error);
    }
    glfwSwapBuffers(window_);
    // A borderless window has no close button; a close request from the desktop is not the
    // end of the show (the control window ends it).
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    glfwMakeContextCurrent(control);
    return ok;
}

}  // namespace live
