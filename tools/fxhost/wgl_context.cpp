// The Windows back end of GlContext: a hidden window per context and a WGL 4.1 core context on
// its device context. A core context can only be asked for through wglCreateContextAttribsARB,
// an extension that itself needs a current context to be found, so each creation goes through
// a short-lived legacy context first.
//
// Sections: errors; the hidden window; GlContext.
#include "fxhost/gl_context.h"

#include "fxhost/gl_api.h"

#include <GL/glew.h>
#include <GL/wglew.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mutex>
#include <utility>

namespace fxhost {
namespace {

// ---- Errors -----------------------------------------------------------------------------------

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

std::string Win32Failure(const char* what) {
    return std::string(what) + " failed (Windows error " + std::to_string(GetLastError()) + ")";
}

// ---- The hidden window ------------------------------------------------------------------------

const wchar_t kWindowClass[] = L"fxhost-gl-context";

bool RegisterWindowClass(std::string* error) {
    static bool registered = false;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        // Each window keeps its own device context, which the GL context is bound to.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        registered = RegisterClassExW(&windowClass) != 0;
        if (!registered) {
            failure = Win32Failure("RegisterClassExW");
        }
    });
    if (!registered) {
        SetError(error, failure);
    }
    return registered;
}

// The binding of this thread, to put back after a temporary switch.
struct CurrentBinding {
    HDC dc = wglGetCurrentDC();
    HGLRC context = wglGetCurrentContext();

    void Restore() const {
        if (context) {
            wglMakeCurrent(dc, context);
        } else {
            wglMakeCurrent(nullptr, nullptr);
        }
    }
};

// Asks for the 4.1 core profile through the extension found in a current legacy context; the
// legacy context is gone again when this returns.
HGLRC CreateCoreContext(HDC dc, std::string* error) {
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy) {
        SetError(error, Win32Failure("wglCreateContext"));
        return nullptr;
    }
    if (!wglMakeCurrent(dc, legacy)) {
        SetError(error, Win32Failure("wglMakeCurrent (legacy context)"));
        wglDeleteContext(legacy);
        return nullptr;
    }
    auto createContextAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    HGLRC core = nullptr;
    if (!createContextAttribs) {
        SetError(error, "wglCreateContextAttribsARB is not available");
    } else {
        // The host contract is a 4.1 core context; a driver may hand out a later compatible
        // version.
        const int attributes[] = {
            WGL_CONTEXT_MAJOR_VERSION_ARB, 4,
            WGL_CONTEXT_MINOR_VERSION_ARB, 1,
            WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
            0,
        };
        core = createContextAttribs(dc, nullptr, attributes);
        if (!core) {
            SetError(error, Win32Failure("wglCreateContextAttribsARB (OpenGL 4.1 core)"));
        }
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    return core;
}

}  // namespace

// ---- GlContext --------------------------------------------------------------------------------

struct GlContext::Native {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;

    // Whatever part was made, in reverse order.
    void Destroy() {
        if (context) {
            wglDeleteContext(context);
        }
        if (dc) {
            ReleaseDC(window, dc);
        }
        if (window) {
            DestroyWindow(window);
        }
        context = nullptr;
        dc = nullptr;
        window = nullptr;
    }
};

GlContext::GlContext(std::unique_ptr<Native> native) : native_(std::move(native)) {}

std::unique_ptr<GlContext> GlContext::Create(std::string* error) {
    if (!RegisterWindowClass(error)) {
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    // Never shown: it exists only to carry a pixel format and a device context.
    native->window = CreateWindowExW(0, kWindowClass, L"fxhost", WS_OVERLAPPEDWINDOW, 0, 0, 64,
                                     64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!native->window) {
        SetError(error, Win32Failure("CreateWindowExW"));
        return nullptr;
    }
    native->dc = GetDC(native->window);
    if (!native->dc) {
        SetError(error, Win32Failure("GetDC"));
        native->Destroy();
        return nullptr;
    }
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    format.iLayerType = PFD_MAIN_PLANE;
    const int formatIndex = ChoosePixelFormat(native->dc, &format);
    if (formatIndex == 0 || !SetPixelFormat(native->dc, formatIndex, &format)) {
        SetError(error, Win32Failure("choosing an OpenGL pixel format"));
        native->Destroy();
        return nullptr;
    }

    // Creating and loading need a current context; the caller's binding is put back afterwards.
    const CurrentBinding previous;
    native->context = CreateCoreContext(native->dc, error);
    if (!native->context) {
        previous.Restore();
        native->Destroy();
        return nullptr;
    }
    if (!wglMakeCurrent(native->dc, native->context)) {
        SetError(error, Win32Failure("wglMakeCurrent"));
        previous.Restore();
        native->Destroy();
        return nullptr;
    }
    std::string failure;
    const bool usable = PrepareCurrentContext(&failure);
    previous.Restore();
    if (!usable) {
        SetError(error, failure);
        native->Destroy();
        return nullptr;
    }
    return std::unique_ptr<GlContext>(new GlContext(std::move(native)));
}

GlContext::~GlContext() {
    if (IsCurrent()) {
        ReleaseCurrent();
    }
    native_->Destroy();
}

bool GlContext::MakeCurrent(std::string* error) const {
    if (!wglMakeCurrent(native_->dc, native_->context)) {
        SetError(error, Win32Failure("wglMakeCurrent"));
        return false;
    }
    return true;
}

bool GlContext::IsCurrent() const {
    return wglGetCurrentContext() == native_->context;
}

void GlContext::ReleaseCurrent() {
    wglMakeCurrent(nullptr, nullptr);
}

void GlContext::Shutdown() {
    // WGL has no process-wide display to end and its driver no thread that outlives the
    // contexts; the current context's work is waited for all the same.
    if (wglGetCurrentContext()) {
        glFinish();
    }
}

void* GlContext::NativeHandle() const {
    return native_->context;
}

}  // namespace fxhost
