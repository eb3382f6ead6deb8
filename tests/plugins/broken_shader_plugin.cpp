// A plugin whose shaders do not compile, to see what instantiate does with a compile error.
// Built twice:
//   - without BROKEN_IN_STATE_PROGRAM the effect's own code has an error, so the very first
//     program of the instance fails;
//   - with it the effect code compiles but its state-pass code (the part under FX_STATE) does
//     not, so the failure comes from a framework program after several others were built.
// Linked against the same static library as the real plugin; defining the registration here
// keeps the library's own effect out of the module.
#include <new>

#include "framework/fx_base.h"
#include "host/registration.h"

namespace {

#ifndef BROKEN_IN_STATE_PROGRAM
// The identifier is unique, so a test can find it in the compiler's log.
const char kEffectCode[] = R"(
void main() {
    fragColor = vec4(orvUndeclaredColour, 1.0);
}
)";
#else
const char kEffectCode[] = R"(
#ifdef FX_STATE
vec4 fxState(vec2 uv) {
    return orvUndeclaredState * texture(inputTexture, uv);
}
#endif
void main() {
    fragColor = srcPM(i_uv / maxUV);
}
)";
#endif

class BrokenEffect : public FXBase {
public:
    BrokenEffect() {
        RegisterParam("Amount", 0.5f, 0.0f, 1.0f);
#ifdef BROKEN_IN_STATE_PROGRAM
        EnableState(1.0f, 1);
#endif
        SetupEffect(kEffectCode, orv::kNo3D, orv::kPresetFragment, orv::kScopeFullFrame);
    }
};

CFFGLPlugin* CreateBrokenEffect() {
    return new (std::nothrow) BrokenEffect();
}

const orv::PluginRegistration kRegistration = {
    orv::MakePluginInfo("TBRK", "Broken Shader", 2, 1, ffgl::kTypeEffect),
    {1, 0, "", "", 0, nullptr},
    &CreateBrokenEffect,
    nullptr,
};

}  // namespace

namespace orv {

const PluginRegistration* GetPluginRegistration() {
    return &kRegistration;
}

}  // namespace orv
