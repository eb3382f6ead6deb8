// A plugin of the framework whose effect switches on every temporal buffer (four echo history
// slots, a state pass, a pre-pass) and draws a bounded mix of them over the input, so the
// buffers' paths show in an ordinary 8-bit output: the reference frames compare it across
// platforms.
#include <new>

#include "framework/fx_base.h"
#include "host/registration.h"

namespace {

const char kEchoCode[] = R"(
#ifdef FX_STATE
vec4 fxState(vec2 uv) {
    // A running average of the input: a slow trail of its own.
    return mix(stateCell(uv), vec4(srcRGB(uv), 1.0), 0.35);
}
#endif
#ifdef FX_PRE
vec4 fxPre(vec2 uv) {
    return vec4(srcRGB(uv).gbr, 1.0);
}
#endif
void main() {
    vec2 uv = i_uv / maxUV;
    vec3 echoes = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        echoes += echoAt(i, uv).rgb * 0.25;
    }
    vec3 colour = 0.4 * srcRGB(uv) + 0.3 * echoes + 0.15 * stateCell(uv).rgb +
                  0.15 * preCell(uv).rgb;
    fragColor = vec4(colour, 1.0);
}
)";

class EchoBuffers : public FXBase {
public:
    EchoBuffers() {
        EnableHistory(4, 0.5f, 0.1f);
        EnableState(0.5f, 2);
        EnablePre(0.5f);
        SetupEffect(kEchoCode, orv::kNo3D, orv::kPresetFragment, orv::kScopeFullFrame);
    }
};

CFFGLPlugin* CreateEchoBuffers() {
    return new (std::nothrow) EchoBuffers();
}

const orv::PluginRegistration kRegistration = {
    orv::MakePluginInfo("TECH", "Echo Buffers", 2, 1, ffgl::kTypeEffect),
    {1, 0, "", "", 0, nullptr},
    &CreateEchoBuffers,
    nullptr,
};

}  // namespace

namespace orv {

const PluginRegistration* GetPluginRegistration() {
    return &kRegistration;
}

}  // namespace orv
