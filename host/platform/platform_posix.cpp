// POSIX clocks and the (absent) debugger stream. The current-context query lives in the
// per-windowing-system file beside this one.
#include "host/platform/platform.h"

#include <chrono>

namespace orv {
namespace platform {

void DebugOutput(const char*) {
    // No debugger console on POSIX: standard output already carries the message.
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
