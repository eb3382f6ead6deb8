// Per-frame decay of a motion trail, shared by the passes that keep one.
#pragma once

#include <algorithm>
#include <cmath>

namespace orv {

// The parameter is the decay per frame at 60 frames per second; clamping below 1 keeps a trail
// from growing or sticking whatever a host sends.
inline float TrailDecay(float motionDecay, float frameDt) {
    const double clamped = std::min(0.999, std::max(0.0, static_cast<double>(motionDecay)));
    return static_cast<float>(std::pow(clamped, 60.0 * frameDt));
}

}  // namespace orv
