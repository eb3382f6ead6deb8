// A plugin that draws the kit's clock and beat uniforms instead of a picture, so a host-side
// test can read back, through plugMain and a float framebuffer, exactly what an effect program
// receives each frame. Texel 0 holds (time, deltaTime, frame, bpm), texel 1 (phase,
// resolution, 1).
#include <new>

#include "host/plugin.h"
#include "host/registration.h"

namespace {

const char kProbeCode[] = R"(
void main() {
    if (gl_FragCoord.x < 1.0) {
        fragColor = vec4(time, deltaTime, float(frame), bpm);
    } else {
        fragColor = vec4(phase, resolution, 1.0);
    }
}
)";

class ClockProbe : public ffglqs::Effect {
public:
    ClockProbe() { SetFragmentCode(kProbeCode); }
};

CFFGLPlugin* CreateClockProbe() {
    return new (std::nothrow) ClockProbe();
}

const orv::PluginRegistration kRegistration = {
    orv::MakePluginInfo("TCLK", "Clock Probe", 2, 1, ffgl::kTypeEffect),
    {1, 0, "", "", 0, nullptr},
    &CreateClockProbe,
    nullptr,
};

}  // namespace

namespace orv {

const PluginRegistration* GetPluginRegistration() {
    return &kRegistration;
}

}  // namespace orv
