#include "host/frame_clock.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace orv {

void FrameClock::Advance(bool hostDriven, double hostTime, std::int64_t wallNowNanos) {
    // After 2^31 - 1 frames (about a year at 60 fps) the count starts again at 1 instead of
    // overflowing.
    frame = frame == INT32_MAX ? 1 : frame + 1;
    if (hostDriven) {
        double wrapped = std::fmod(hostTime, 4096.0);
        if (!std::isfinite(wrapped)) {
            wrapped = 0.0;  // a host that sends NaN or infinity must not poison the clock
        }
        time = static_cast<float>(wrapped);
        deltaTime = time - lastTime;
        if (deltaTime > 0.25f) {
            deltaTime = 0.25f;
        }
        if (!(deltaTime > 0.0f)) {
            deltaTime = 0.0f;
        }
        lastTime = time;
    } else {
        time = static_cast<float>(wallNowNanos - startTime) / 1000000.0f / 1000.0f;
        deltaTime = time - lastTime;
        lastTime = time;
    }
}

bool DemoClockEnabled() {
    static bool enabled = false;
    static std::once_flag once;
    std::call_once(once, [] { enabled = std::getenv("FX_DEMO_CLOCK") != nullptr; });
    return enabled;
}

}  // namespace orv
