// What a careless or hostile host feeds a plugin, drawn from the seeded random source: parameter
// values in and out of range, NaN and infinities; host times that jump, pause and stand still;
// beat information; output and input sizes from 1x1 to render-scale sizes. Pure: no GL.
//
// Sections: parameter values; host time; beat information; sizes.
#pragma once

#include "soak/seeded_random.h"

#include <string>

namespace soak {

// ---- Parameter values -------------------------------------------------------------------------

struct ParameterValue {
    float value = 0.0f;
    const char* kind = "";  // "in range", "out of range", "huge", "NaN", "+inf", ...
};

// A value for a parameter with range [minimum, maximum] (an option: 0 to labels - 1; whole
// numbers are then likelier). Mostly in range, the rest spread over the ways a host gets it
// wrong.
ParameterValue DrawParameterValue(SeededRandom& random, float minimum, float maximum,
                                  bool option);

// ---- Host time --------------------------------------------------------------------------------

// Host time of one context, advanced frame by frame: usually 1/60 s, sometimes standing still
// for a while, jumping back or far ahead, or an absurd value (negative, huge, NaN, infinite).
class HostClock {
public:
    // The time to hand over this frame; `event` names what happened ("", "paused", "back"...).
    double Advance(SeededRandom& random, const char** event);
    double Now() const { return now_; }

private:
    double now_ = 0.0;
    long pausedFrames_ = 0;
};

// ---- Beat information -------------------------------------------------------------------------

struct BeatInfo {
    float bpm = 120.0f;
    float barPhase = 0.0f;
};

// A steady tempo with its phase running on, now and then a tempo change or a bad value.
BeatInfo DrawBeatInfo(SeededRandom& random, double hostTime);

// ---- Sizes ------------------------------------------------------------------------------------

struct Size2 {
    unsigned width = 1;
    unsigned height = 1;
    const char* kind = "";  // "tiny", "odd", "wide", "short", "render-scale"
};

// An output size. "render-scale" sizes exceed 4,000,000 pixels; they are drawn only when
// `allowBig` (the caller keeps them rare and short: each costs seconds on a software renderer).
// Every size keeps the field grid (480 x 480 * height / width) small enough to stay cheap.
Size2 DrawOutputSize(SeededRandom& random, bool allowBig);

// An input picture size: 1x1 up to a few hundred texels.
Size2 DrawInputSize(SeededRandom& random);

std::string SizeText(const Size2& size);

}  // namespace soak
