// Clocks: the standard library reaches the system and steady clocks on every platform.
#include <chrono>

#include "host/platform/platform.h"

namespace orv {
namespace platform {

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
