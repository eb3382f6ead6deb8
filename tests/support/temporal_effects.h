// Test effects that switch on the framework's temporal buffers and draw what each buffer holds
// into the output, so a test reads the echo history, the state passes and the pre-pass back from
// a float framebuffer. Every value the effect writes is a plain number (no safePM), so a float
// output shows it exactly.
//
// Output layout (uv of the output; "quarter q" is x in [q/4, (q+1)/4)):
//   bottom half, quarter i: (echoAt(i).r x 255, echoAge[i], echoCount, beatClock)
//   top half, quarter 0:    stateCell(uv), the state of this frame's last pass
//   top half, quarter 1:    (stateDt, state width, state height, resolution.x)
//   top half, quarter 2:    preCell(uv), the pre-pass texel under the pixel
//   top half, quarter 3:    (pre-pass width, pre-pass height, beatClock, 0)
// What the passes write:
//   state pass: (the state read + 1 in r, so r counts every pass since the last reset,
//                stateIter + 1, resolution.x, beatClock)
//   pre-pass:   (gl_FragCoord.x, gl_FragCoord.y, beatClock, resolution.x)
// With the "Overflow" parameter above 0.5 both passes return values far outside half-float
// range instead, for the clamps of their entry points.
#pragma once

#include <string>

#include "framework/fx_base.h"

namespace orv {
namespace test {

inline const char* TemporalProbeCode() {
    return R"(
#ifdef FX_STATE
vec4 fxState(vec2 uv) {
    if (Overflow > 0.5) return vec4(1e9, -1e9, 70000.0, -1.0);
    vec4 last = stateCell(uv);
    return vec4(last.r + 1.0, float(stateIter + 1), resolution.x, beatClock);
}
#endif
#ifdef FX_PRE
vec4 fxPre(vec2 uv) {
    if (Overflow > 0.5) return vec4(1e9, -1e9, 70000.0, -70000.0);
    return vec4(gl_FragCoord.xy, beatClock, resolution.x);
}
#endif
void main() {
    vec2 uv = i_uv / maxUV;
    int q = int(clamp(floor(uv.x * 4.0), 0.0, 3.0));
    if (uv.y < 0.5) {
        fragColor = vec4(echoAt(q, uv).r * 255.0, echoAge[q], float(echoCount), beatClock);
    } else if (q == 0) {
        fragColor = stateCell(uv);
    } else if (q == 1) {
        fragColor = vec4(stateDt, 1.0 / stateTexel, resolution.x);
    } else if (q == 2) {
        fragColor = preCell(uv);
    } else {
        fragColor = vec4(1.0 / preTexel, beatClock, 0.0);
    }
}
)";
}

struct TemporalProbeConfig {
    int historyDepth = 4;  // 0: no history
    float historyInterval = 0.1f;
    bool delayParameter = false;  // registers "Delay" (seconds), default 0.1
    bool state = true;
    float stateScale = 1.0f;
    int stateIterations = 3;
    bool pre = true;
    float preScale = 0.5f;
    int preCellWidth = 0;
    int preCellHeight = 0;
};

// The probe effect with the buffers `config` switches on. "Overflow" is registered as the
// effect's own parameter, so its uniform exists in every program built from the text.
class TemporalProbeEffect : public FXBase {
public:
    explicit TemporalProbeEffect(const TemporalProbeConfig& config = {}) {
        RegisterParam("Overflow", 0.0f, 0.0f, 1.0f);
        if (config.delayParameter) RegisterParam("Delay", 0.1f, 0.0f, 2.0f);
        if (config.historyDepth > 0) {
            EnableHistory(config.historyDepth, 0.5f, config.historyInterval);
        }
        if (config.state) EnableState(config.stateScale, config.stateIterations);
        if (config.pre) {
            EnablePre(config.preScale, 1036800.0, config.preCellWidth, config.preCellHeight);
        }
        SetupEffect(TemporalProbeCode(), orv::kNo3D, orv::kPresetFragment, orv::kScopeFullFrame);
    }
};

}  // namespace test
}  // namespace orv
