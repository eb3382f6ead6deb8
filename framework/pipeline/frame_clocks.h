// The framework's two clocks, plain values advanced once a frame, so they are tested without GL:
// the frame dt that steps the temporal passes, and the bar clock behind `beatClock`.
#pragma once

namespace orv {

// Seconds between frames from the host time: 1/60 when unusable (the first frame, time standing
// still or going back, a non-finite time), otherwise the difference clamped to 1/240..1/15, so
// a stall or a burst of frames neither throws the physics nor freezes it.
struct FrameDtClock {
    float dt = 1.0f / 60.0f;  // the latest frame's step; the previous frame's until Advance
    double lastTime = -1.0;   // host time of the latest step; below 0 when there is none

    // Steps to host time `now` and returns the new dt.
    float Advance(double now);
    // The next step is a first one again (the field targets were re-created).
    void Restart() { lastTime = -1.0; }
};

// Counts bars from the host's bar phase: a drop of more than half a bar from one frame to the
// next is a wrap. It only grows.
struct BarClock {
    float counter = 0.0f;
    float lastPhase = 0.0f;

    // Takes this frame's bar phase and returns `beatClock`: bars counted plus the phase.
    float Advance(float phase);
    float BeatClock() const { return counter + lastPhase; }
};

}  // namespace orv
