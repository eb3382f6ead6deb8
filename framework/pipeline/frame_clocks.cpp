/*
 * Both clocks compare the new value with the one kept from the previous call, so each must be
 * advanced once a frame.
 */
#include "framework/pipeline/frame_clocks.h"

#include <algorithm>
#include <cmath>

namespace orv {

float FrameDtClock::Advance(double now) {
    if (lastTime < 0.0 || lastTime >= now || !std::isfinite(now)) {
        dt = 1.0f / 60.0f;
    } else {
        dt = static_cast<float>(std::min(1.0 / 15.0, std::max(1.0 / 240.0, now - lastTime)));
    }
    // A non-finite time stores -1, so the following call falls back to 1/60 as well.
    lastTime = std::isfinite(now) ? now : -1.0;
    return dt;
}

float BarClock::Advance(float phase) {
    if (lastPhase - 0.5f > phase) {
        counter += 1.0f;
    }
    lastPhase = phase;
    return counter + phase;
}

}  // namespace orv
