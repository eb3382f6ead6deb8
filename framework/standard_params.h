// The parameters every effect of the family gets after its own, as a table the framework
// registers in order.
#pragma once

#include <string>
#include <vector>

namespace orv {

struct StandardParam {
    const char* name;
    bool isOption;
    float defaultValue;  // option: the default label index
    float minimum;
    float maximum;
    std::vector<std::string> labels;
};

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
