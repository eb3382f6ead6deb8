// The kit's frame clock: `time`, `deltaTime` and `frame` as the effect program sees them.
#pragma once

#include <cstdint>

namespace orv {

struct FrameClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    float lastTime = 0.0f;
    std::int32_t frame = 0;
    std::int64_t startTime = 0;  // wall clock, nanoseconds, origin of the normal clock

    // One step per processed frame. With the host-driven clock, time follows the host time
    // modulo 4096 s (float keeps sub-millisecond steps there) and deltaTime is clamped to
    // 0..0.25 s; otherwise time runs on the wall clock from startTime.
    void Advance(bool hostDriven, double hostTime, std::int64_t wallNowNanos);
};

// FX_DEMO_CLOCK switches the host-driven clock on when it exists, whatever its value. It is
// read once per process.
bool DemoClockEnabled();

}  // namespace orv
