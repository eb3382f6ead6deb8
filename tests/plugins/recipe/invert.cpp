// A whole effect plugin on the framework: its class, its parameter and its registration.
#include <new>

#include "effect_shader.h"
#include "framework/fx_base.h"
#include "host/registration.h"

namespace {

class Invert : public FXBase {
public:
    Invert() {
        // The last argument is the group the host files it under ("" for the top level).
        RegisterParam("Amount", 1.0f, 0.0f, 1.0f, "Invert");
        SetupEffect(orv::kEffectShader, orv::kNo3D, orv::kPresetSparks, orv::kScopeFullFrame);
    }
};

CFFGLPlugin* CreateInvert() {
    return new (std::nothrow) Invert();
}

const orv::PluginRegistration kRegistration = {
    // A four-character code of your own, the name hosts show, FFGL 2.1, an effect.
    orv::MakePluginInfo("XINV", "Invert", 2, 1, ffgl::kTypeEffect),
    {1, 0, "Inverts the colour", "", 0, nullptr},
    &CreateInvert,
    nullptr,  // no thumbnail
};

}  // namespace

namespace orv {

const PluginRegistration* GetPluginRegistration() {
    return &kRegistration;
}

}  // namespace orv
