#include "effects/tidewash/tidewash.h"

#include <string>

#include "effect_shader.h"

ZUNA_Tidewash::ZUNA_Tidewash() {
    // The blur's own controls, under the effect's name; the framework's follow in theirs.
    const std::string group = "Tidewash";
    RegisterParam("Amount", 0.5f, 0.0f, 1.0f, group);
    RegisterParam("Center_X", 0.5f, 0.0f, 1.0f, group);
    RegisterParam("Center_Y", 0.5f, 0.0f, 1.0f, group);
    RegisterParam("Glow", 0.5f, 0.0f, 1.0f, group);
    RegisterParam("Warm", 0.5f, 0.0f, 1.0f, group);
    RegisterParam("Volume_3D", 0.0f, 0.0f, 1.0f, group);
    RegisterParam("Mix", 1.0f, 0.0f, 1.0f, group);
    // The finishing step relights with vol3D by this amount.
    relightParam = "Volume_3D";
    // ... and blends over the input by this one.
    mixParam = "Mix";
    SetupEffect(orv::kEffectShader, orv::kWith3D, orv::kPresetLight,
                orv::kScopeFullFrame);
}
