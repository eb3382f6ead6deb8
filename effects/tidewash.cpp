#include "effects/tidewash.h"

#include "effect_shader.h"

ZUNA_Tidewash::ZUNA_Tidewash() {
    RegisterParam("Amount", 0.5f, 0.0f, 1.0f);
    RegisterParam("Center_X", 0.5f, 0.0f, 1.0f);
    RegisterParam("Center_Y", 0.5f, 0.0f, 1.0f);
    RegisterParam("Glow", 0.5f, 0.0f, 1.0f);
    RegisterParam("Warm", 0.5f, 0.0f, 1.0f);
    RegisterParam("Volume_3D", 0.0f, 0.0f, 1.0f);
    RegisterParam("Mix", 1.0f, 0.0f, 1.0f);
    // The finishing step relights with vol3D by this amount.
    relightParam = "Volume_3D";
    // ... and blends over the input by this one.
    mixParam = "Mix";
    SetupEffect(orv::kEffectShader, orv::kWith3D, orv::kPresetLight,
                orv::kScopeFullFrame);
}
