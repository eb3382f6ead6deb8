#include "framework/standard_params.h"

#include <algorithm>
#include <cmath>

namespace orv {

ScopeDefaults ScopeDefaultsFor(int scopeKind) {
    switch (scopeKind) {
        case kScopePersonByLumaKey:
            return {1, 1};
        case kScopeFullFrame:
            return {0, 0};
        // An unknown kind falls back to person by alpha instead of failing.
        default:
            return {1, 0};
    }
}

std::vector<StandardParam> StandardParams(bool frameworkMotion, bool with3D, int scopeKind) {
    using namespace param_name;
    namespace group = param_group;
    const ScopeDefaults scope = ScopeDefaultsFor(scopeKind);
    std::vector<StandardParam> list;
    if (frameworkMotion) {
        list.push_back(
            {kMotionMode, true, 0.0f, 0.0f, 1.0f, {"No Motion", "Motion"}, group::kMotion});
        list.push_back({kMotion, false, 1.0f, 0.0f, 1.0f, {}, group::kMotion});
        list.push_back({kMotionSens, false, 0.6f, 0.0f, 1.0f, {}, group::kMotion});
        list.push_back({kMotionDecay, false, 0.92f, 0.0f, 0.99f, {}, group::kMotion});
    }
    if (with3D) {
        list.push_back({kStudio3D, false, 0.0f, 0.0f, 1.0f, {}, group::kStudio3D});
    }
    list.push_back({kDebris, false, 0.35f, 0.0f, 1.0f, {}, group::kDebris});
    list.push_back({kCollide, false, 1.0f, 0.0f, 1.0f, {}, group::kDebris});
    list.push_back({kGround, false, 1.0f, 0.0f, 1.0f, {}, group::kDebris});
    list.push_back({kMaterial,
                    true,
                    0.0f,
                    0.0f,
                    11.0f,
                    {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                     "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                    group::kDebris});
    list.push_back({kEdgeSmooth, false, 0.8f, 0.0f, 1.0f, {}, group::kPerson});
    list.push_back({kInertia, false, 1.0f, 0.0f, 2.0f, {}, group::kPerson});
    list.push_back({kScope, true, static_cast<float>(scope.scope), 0.0f, 1.0f,
                    {"Full Frame", "Person"}, group::kPerson});
    list.push_back({kMaskSource, true, static_cast<float>(scope.maskSource), 0.0f, 1.0f,
                    {"Alpha (OrvAlpha)", "Luma Key"}, group::kPerson});
    list.push_back({kLumaKey, false, 0.12f, 0.0f, 1.0f, {}, group::kPerson});
    list.push_back({kRenderScale, true, 0.0f, 0.0f, 3.0f, {"Auto", "Full", "75%", "50%"},
                    group::kOutput});
    return list;
}

const std::vector<VisibilityRule>& VisibilityRules() {
    using namespace param_name;
    // Only what cannot act. Motion Sens and Motion Decay tune the motion field, which also
    // sheds the debris whatever Motion Mode says; Edge Smooth and Inertia keep acting on the
    // mask field and the body under either scope.
    static const std::vector<VisibilityRule> rules = {
        {kMotion, kMotionMode, 1, true},      // the reveal's strength, with the reveal only
        {kDebris, kMaterial, 0, false},       // the pieces' amount and physics, with pieces only
        {kCollide, kMaterial, 0, false},
        {kGround, kMaterial, 0, false},
        {kMaskSource, kScope, 1, true},       // Full Frame takes no mask from the picture
        {kLumaKey, kScope, 1, true},
        {kLumaKey, kMaskSource, 1, true},     // the key level, with the luma key only
    };
    return rules;
}

bool RuleHolds(const VisibilityRule& rule, float optionValue) {
    // As the frame reads options: to the nearest whole index (finite values only reach here).
    const bool isValue = std::lround(optionValue) == rule.value;
    return isValue == rule.equal;
}

std::string DisplayNameOf(const std::string& name) {
    std::string display = name;
    std::replace(display.begin(), display.end(), '_', ' ');
    return display;
}

int ClampMaterialPreset(int preset) {
    // 12 gives 9, -3 gives 0.
    return std::min(9, std::max(0, preset));
}

}  // namespace orv
