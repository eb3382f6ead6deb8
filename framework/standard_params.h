// The parameters every effect of the family gets after its own, as a table the framework
// registers in order.
#pragma once

#include <string>
#include <vector>

namespace orv {

// Names of the standard parameters (also their uniforms). The table below and the frame's
// parameter handles (framework/param_handles.h) both use these, so a name is spelt once.
namespace param_name {
constexpr const char kMotionMode[] = "Motion_Mode";
constexpr const char kMotion[] = "Motion";
constexpr const char kMotionSens[] = "Motion_Sens";
constexpr const char kMotionDecay[] = "Motion_Decay";
constexpr const char kStudio3D[] = "Studio_3D";
constexpr const char kDebris[] = "Debris";
constexpr const char kCollide[] = "Collide";
constexpr const char kGround[] = "Ground";
constexpr const char kMaterial[] = "Material";
constexpr const char kEdgeSmooth[] = "Edge_Smooth";
constexpr const char kInertia[] = "Inertia";
constexpr const char kScope[] = "Scope";
constexpr const char kMaskSource[] = "Mask_Source";
constexpr const char kLumaKey[] = "Luma_Key";
constexpr const char kRenderScale[] = "Render_Scale";
// Not standard: an effect's own parameter that sets the time between echo captures.
constexpr const char kDelay[] = "Delay";
}  // namespace param_name

// Headings the host files the standard parameters under.
namespace param_group {
constexpr const char kMotion[] = "Motion";
constexpr const char kStudio3D[] = "Studio 3D";
constexpr const char kDebris[] = "Debris";
constexpr const char kPerson[] = "Person";
constexpr const char kOutput[] = "Output";
}  // namespace param_group

struct StandardParam {
    const char* name;
    bool isOption;
    float defaultValue;  // option: the default label index
    float minimum;
    float maximum;
    std::vector<std::string> labels;
    const char* group;
};

// A control that can change the picture only under one choice of an option: `param` is shown
// while `option`, read as the frame reads it (to the nearest label index), is `value`
// (`equal`) or is not (`!equal`). A parameter with several rules is shown when all hold.
struct VisibilityRule {
    const char* param;
    const char* option;
    int value;
    bool equal;
};
const std::vector<VisibilityRule>& VisibilityRules();
// Whether a rule holds for the option's stored value.
bool RuleHolds(const VisibilityRule& rule, float optionValue);

// The 3D switch of FXBase::SetupEffect: with it the effect gets Studio_3D and the Studio 3D look.
constexpr int kNo3D = 0;
constexpr int kWith3D = 1;

// Scope kinds of FXBase::SetupEffect, named by the defaults they give Scope and Mask_Source.
constexpr int kScopePersonByAlpha = 0;    // "Person", "Alpha (OrvAlpha)"; also any other value
constexpr int kScopePersonByLumaKey = 1;  // "Person", "Luma Key"
constexpr int kScopeFullFrame = 2;        // "Full Frame", "Alpha (OrvAlpha)"

// Defaults of Scope and Mask_Source by the effect's scope kind.
struct ScopeDefaults {
    int scope;       // 0 "Full Frame", 1 "Person"
    int maskSource;  // 0 "Alpha (OrvAlpha)", 1 "Luma Key"
};
ScopeDefaults ScopeDefaultsFor(int scopeKind);

// The standard list for an effect: the four motion parameters only with the framework's
// motion, Studio_3D only with the 3D switch.
std::vector<StandardParam> StandardParams(bool frameworkMotion, bool with3D, int scopeKind);

// The name the host shows: every '_' becomes a blank.
std::string DisplayNameOf(const std::string& name);

// The material preset an effect asks for, limited to the ten presets.
int ClampMaterialPreset(int preset);

}  // namespace orv
