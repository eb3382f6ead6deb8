// A headless OpenGL 4.1 core context: EGL on Mesa's surfaceless platform, no window and no
// default framebuffer (framebuffer 0 is incomplete; render into an OutputFramebuffer). Works on
// machines without a GPU through llvmpipe.
//
// Several contexts may live side by side; they share nothing, so each has its own objects, the
// way two host windows would. GL itself is loaded once per process when the first context is
// created.
#pragma once

#include <memory>
#include <string>

namespace fxhost {

class GlContext {
public:
    // Creates a context and loads the GL entry points on the first call of the process. Returns
    // null with a reason in `error` on failure. Whatever context was current on this thread
    // before stays current: call MakeCurrent() to use the new one.
    static std::unique_ptr<GlContext> Create(std::string* error);

    // Destroys the EGL context (releasing it first if it is current on this thread). GL objects
    // made in it go with it; release them explicitly beforehand to keep leak counts honest.
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes this context current on the calling thread.
    bool MakeCurrent(std::string* error = nullptr) const;
    bool IsCurrent() const;
    // Leaves the calling thread with no current context.
    static void ReleaseCurrent();

    // The EGLContext and EGLDisplay, for code that keys state by context.
    void* NativeHandle() const { return context_; }
    void* NativeDisplay() const { return display_; }

private:
    GlContext(void* display, void* context) : display_(display), context_(context) {}

    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace fxhost
