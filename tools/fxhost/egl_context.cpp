// Sections: EGL error text; the process-wide surfaceless display; GlContext.
#include "fxhost/gl_context.h"

#include "fxhost/driver_libraries.h"
#include "fxhost/gl_api.h"

#include <GL/glew.h>
// glew.h first: it refuses to follow a GL header.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace fxhost {
namespace {

// ---- EGL error text ---------------------------------------------------------------------------

std::string EglErrorName(EGLint code) {
    switch (code) {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: break;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "EGL error 0x%04X", static_cast<unsigned>(code));
    return text;
}

std::string EglFailure(const char* what) {
    return std::string(what) + " failed: " + EglErrorName(eglGetError());
}

bool HasExtension(const char* list, const char* name) {
    if (!list) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == ' ' || p[length] == '\0';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

// ---- The process-wide surfaceless display -----------------------------------------------------

struct DisplayState {
    EGLDisplay display = EGL_NO_DISPLAY;
    bool noConfigContext = false;
    std::string error;
};

// The contexts alive, for the shutdown to finish each one's work.
struct LiveContexts {
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;  // once initialised
    std::vector<EGLContext> contexts;
    bool terminated = false;
};

LiveContexts& Live() {
    static LiveContexts* live = new LiveContexts;  // outlives every static destructor
    return *live;
}

// The display lives as long as GL is used: every context hangs off it, and terminating Mesa's
// display while another library still holds one of its contexts is not safe. GlContext::Shutdown,
// which every program calls before it exits, finishes each context's work and terminates it,
// which joins the driver's worker threads. That must happen before exit() starts: a driver with
// a queue thread (zink's lavapipe) may still be compiling deferred work in LLVM, whose statics
// exit() destroys, and a thread still parked in the driver when the sanitizer build's leak
// checker stops the world has been seen to crash the checker's tracer. A program that leaves
// another way gets the same shutdown from an exit handler, late but better than never.
void ShutdownAtExit() { GlContext::Shutdown(); }

const DisplayState& SurfacelessDisplay() {
    static DisplayState state;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
            state.error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless is "
                          "missing; is Mesa's libEGL installed?)";
            return;
        }
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            state.error = "eglGetPlatformDisplayEXT is not available";
            return;
        }
        EGLDisplay display =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            state.error = EglFailure("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
            return;
        }
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            state.error = EglFailure("eglInitialize");
            return;
        }
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
            state.error = "the EGL display cannot make a context current without a surface "
                          "(EGL_KHR_surfaceless_context is missing)";
            return;
        }
        state.noConfigContext = HasExtension(extensions, "EGL_KHR_no_config_context");
        state.display = display;
        {
            std::lock_guard<std::mutex> lock(Live().mutex);
            Live().display = display;
        }
        PinGlDriverLibraries();
        std::atexit(ShutdownAtExit);
    });
    return state;
}

bool ChooseConfig(const DisplayState& display, EGLConfig* config, std::string* error) {
    if (display.noConfigContext) {
        *config = EGL_NO_CONFIG_KHR;
        return true;
    }
    // A config is only needed to satisfy eglCreateContext; nothing ever draws to a surface.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display.display, attributes, config, 1, &count)) {
        SetError(error, EglFailure("eglChooseConfig"));
        return false;
    }
    if (count < 1) {
        SetError(error, "no EGL config supports desktop OpenGL");
        return false;
    }
    return true;
}

// The binding of this thread, to put back after a temporary switch.
struct CurrentBinding {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);

    void Restore(EGLDisplay ours) const {
        if (context == EGL_NO_CONTEXT) {
            eglMakeCurrent(ours, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        } else {
            eglMakeCurrent(display, draw, read, context);
        }
    }
};

}  // namespace

// ---- GlContext --------------------------------------------------------------------------------

struct GlContext::Native {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

GlContext::GlContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<GlContext> GlContext::Create(std::string* error) {
    const DisplayState& display = SurfacelessDisplay();
    if (display.display == EGL_NO_DISPLAY) {
        SetError(error, display.error);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(Live().mutex);
        if (Live().terminated) {
            SetError(error, "GL has been shut down in this process");
            return nullptr;
        }
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        SetError(error, EglFailure("eglBindAPI(EGL_OPENGL_API)"));
        return nullptr;
    }
    EGLConfig config = nullptr;
    if (!ChooseConfig(display, &config, error)) {
        return nullptr;
    }
    // The host contract is a 4.1 core context; a driver may hand out a later compatible version.
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 1,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display.display, config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        SetError(error, EglFailure("eglCreateContext (OpenGL 4.1 core)"));
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->display = display.display;
    native->context = context;
    std::unique_ptr<GlContext> result(new GlContext(std::move(native)));
    {
        std::lock_guard<std::mutex> lock(Live().mutex);
        Live().contexts.push_back(context);
    }

    // Loading GL needs a current context; the caller's binding is put back afterwards.
    const CurrentBinding previous;
    if (!eglMakeCurrent(display.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        SetError(error, EglFailure("eglMakeCurrent (surfaceless)"));
        previous.Restore(display.display);
        return nullptr;
    }
    std::string failure;
    const bool usable = PrepareCurrentContext(&failure);
    previous.Restore(display.display);
    if (!usable) {
        SetError(error, failure);
        return nullptr;
    }
    return result;
}

GlContext::~GlContext() {
    if (IsCurrent()) {
        ReleaseCurrent();
    }
    std::lock_guard<std::mutex> lock(Live().mutex);
    std::vector<EGLContext>& contexts = Live().contexts;
    contexts.erase(std::remove(contexts.begin(), contexts.end(), native_->context), contexts.end());
    // After the shutdown the display's termination has taken the context with it.
    if (!Live().terminated) {
        eglDestroyContext(native_->display, native_->context);
    }
}

void GlContext::Shutdown() {
    LiveContexts& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (live.terminated || live.display == EGL_NO_DISPLAY) {
        live.terminated = true;
        return;
    }
    live.terminated = true;
    for (EGLContext context : live.contexts) {
        if (eglMakeCurrent(live.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            glFinish();
        }
    }
    eglMakeCurrent(live.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(live.display);
    eglReleaseThread();
}

bool GlContext::MakeCurrent(std::string* error) const {
    if (!eglBindAPI(EGL_OPENGL_API)) {
        SetError(error, EglFailure("eglBindAPI(EGL_OPENGL_API)"));
        return false;
    }
    if (!eglMakeCurrent(native_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, native_->context)) {
        SetError(error, EglFailure("eglMakeCurrent"));
        return false;
    }
    return true;
}

bool GlContext::IsCurrent() const {
    return eglGetCurrentContext() == native_->context;
}

void* GlContext::NativeHandle() const {
    return native_->context;
}

void GlContext::ReleaseCurrent() {
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

}  // namespace fxhost
