// A headless OpenGL 4.1 core context, the kind a host gives the plugin. Two back ends implement
// this one interface:
// - egl_context.cpp (Linux): EGL on Mesa's surfaceless platform, no window and no default
//   framebuffer (framebuffer 0 is incomplete; render into an OutputFramebuffer).
// - wgl_context.cpp (Windows): a hidden window and a WGL context made through
//   wglCreateContextAttribsARB; framebuffer 0 is the hidden window's.
// Both work on machines without a GPU through Mesa's llvmpipe (on Windows: under wine).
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

    // Destroys the context (releasing it first if it is current on this thread). GL objects
    // made in it go with it; release them explicitly beforehand to keep leak counts honest.
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes this context current on the calling thread.
    bool MakeCurrent(std::string* error = nullptr) const;
    bool IsCurrent() const;
    // Leaves the calling thread with no current context.
    static void ReleaseCurrent();

    // Ends GL for the process: waits for the work of every live context (glFinish in each)
    // and, with EGL, terminates the display, which joins the driver's worker threads. Every
    // program calls it before it exits, with its plugin instances ended: a driver thread still
    // at work when exit() destroys the statics it needs crashes the process. Contexts may be
    // destroyed afterwards (that only drops their handles); no context can be made any more.
    // A program that exits without calling it gets it from an exit handler.
    static void Shutdown();

    // The platform's context handle (EGLContext, HGLRC): what a plugin's current-context query
    // answers while this context is current.
    void* NativeHandle() const;

private:
    struct Native;  // the back end's handles, defined in its file
    explicit GlContext(std::unique_ptr<Native> native);

    std::unique_ptr<Native> native_;
};

}  // namespace fxhost
