// Windows: the WGL context and the debugger console.
#include "host/platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace orv {
namespace platform {

void* CurrentGLContext() {
    return wglGetCurrentContext();
}

void DebugOutput(const char* message) {
    OutputDebugStringA(message);
}

}  // namespace platform
}  // namespace orv
