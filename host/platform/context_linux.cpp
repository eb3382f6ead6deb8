// Current GL context on Linux: a host renders through GLX or EGL. GLX comes with the GL library
// we link; EGL is looked up only if the host has already loaded it, so the plugin never pulls
// a second windowing library into a GLX host.
#include "host/platform/platform.h"

#include <GL/glx.h>
#include <dlfcn.h>

#include <mutex>

namespace orv {
namespace platform {
namespace {

using EglGetCurrentContextFn = void* (*)();

EglGetCurrentContextFn FindEglGetCurrentContext() {
    static EglGetCurrentContextFn fn = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        void* symbol = dlsym(RTLD_DEFAULT, "eglGetCurrentContext");
        if (!symbol) {
            // RTLD_NOLOAD: only a library the host has loaded already, never a new one.
            if (void* lib = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
                symbol = dlsym(lib, "eglGetCurrentContext");
            }
        }
        fn = reinterpret_cast<EglGetCurrentContextFn>(symbol);
    });
    return fn;
}

}  // namespace

void* CurrentGLContext() {
    if (GLXContext glx = glXGetCurrentContext()) {
        return glx;
    }
    if (EglGetCurrentContextFn egl = FindEglGetCurrentContext()) {
        return egl();
    }
    return nullptr;
}

}  // namespace platform
}  // namespace orv
