// Windows: WGL context, the debugger console and the system clocks.
#include "host/platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>

namespace orv {
namespace platform {

void* CurrentGLContext() {
    return wglGetCurrentContext();
}

void DebugOutput(const char* message) {
    OutputDebugStringA(message);
}

std::int64_t WallClockNanos() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
}  // namespace orv
