#include "framework/standard_params.h"

#include <algorithm>

namespace orv {

ScopeDefaults ScopeDefaultsFor(int scopeKind) {
    switch (scopeKind) {
        case kScopePersonByLumaKey:
            return {1, 1};
        case kScopeFullFrame:
            return {0, 0};
        default:
            return {1, 0};
    }
}

std::vector<StandardParam> StandardParams(bool frameworkMotion, bool with3D, int scopeKind) {
    const ScopeDefaults scope = ScopeDefaultsFor(scopeKind);
    std::vector<StandardParam> list;
    if (frameworkMotion) {
        list.push_back({"Motion_Mode", true, 0.0f, 0.0f, 1.0f, {"No Motion", "Motion"}});
        list.push_back({"Motion", false, 1.0f, 0.0f, 1.0f, {}});
        list.push_back({"Motion_Sens", false, 0.6f, 0.0f, 1.0f, {}});
        list.push_back({"Motion_Decay", false, 0.92f, 0.0f, 0.99f, {}});
    }
    if (with3D) {
        list.push_back({"Studio_3D", false, 0.0f, 0.0f, 1.0f, {}});
    }
    list.push_back({"Debris", false, 0.35f, 0.0f, 1.0f, {}});
    list.push_back({"Collide", false, 1.0f, 0.0f, 1.0f, {}});
    list.push_back({"Ground", false, 1.0f, 0.0f, 1.0f, {}});
    list.push_back({"Material",
                    true,
                    0.0f,
                    0.0f,
                    11.0f,
                    {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                     "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"}});
    list.push_back({"Edge_Smooth", false, 0.8f, 0.0f, 1.0f, {}});
    list.push_back({"Inertia", false, 1.0f, 0.0f, 2.0f, {}});
    list.push_back({"Scope", true, static_cast<float>(scope.scope), 0.0f, 1.0f,
                    {"Full Frame", "Person"}});
    list.push_back({"Mask_Source", true, static_cast<float>(scope.maskSource), 0.0f, 1.0f,
                    {"Alpha (OrvAlpha)", "Luma Key"}});
    list.push_back({"Luma_Key", false, 0.12f, 0.0f, 1.0f, {}});
    list.push_back({"Render_Scale", true, 0.0f, 0.0f, 3.0f, {"Auto", "Full", "75%", "50%"}});
    return list;
}

std::string DisplayNameOf(const std::string& name) {
    std::string display = name;
    std::replace(display.begin(), display.end(), '_', ' ');
    return display;
}

int ClampMaterialPreset(int preset) {
    return std::min(9, std::max(0, preset));
}

}  // namespace orv
