// What the kit needs from the operating system, behind one small interface. Each platform has
// its own implementation file beside this one; the core never includes a platform header.
#pragma once

#include <cstdint>

namespace orv {
namespace platform {

// Handle of the GL context current on this thread, or null when none is current. Two calls in
// one context give the same handle; different contexts give different handles.
void* CurrentGLContext();

// The platform's debugger output stream (the debugger console on Windows). Where a platform
// has no such stream this does nothing.
void DebugOutput(const char* message);

// Nanoseconds of the system (wall) clock since its epoch.
std::int64_t WallClockNanos();

// Seconds of a steady clock with an arbitrary origin.
double MonotonicSeconds();

}  // namespace platform
}  // namespace orv
