// The parameter list the host sees: the radial blur's own seven followed by the framework's
// standard set, and the rules that add, omit or reset entries. Pure: constructing an effect
// needs no GL context.
//
// Sections: the full list of the plugin; what the effect's setup arguments change; values the
// host sets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/tidewash/tidewash.h"
#include "framework/fx_base.h"
#include "host/ffgl_types.h"
#include "support/fx_probe.h"

namespace {

// ---------------------------------------------------------------- the full list

struct ExpectedParam {
    const char* name;
    const char* display;
    FFUInt32 type;
    float defaultValue;  // option: label index
    float minimum;       // option: 0
    float maximum;       // option: 1, as every parameter without a range of its own
    std::vector<std::string> labels;
};

constexpr FFUInt32 kRange = ffgl::kParamStandard;
constexpr FFUInt32 kOption = ffgl::kParamOption;

// Written out from the product's parameter table, not from the code that registers it.
const std::vector<ExpectedParam>& TidewashParams() {
    static const std::vector<ExpectedParam> kList = {
        {"Amount", "Amount", kRange, 0.5f, 0.0f, 1.0f, {}},
        {"Center_X", "Center X", kRange, 0.5f, 0.0f, 1.0f, {}},
        {"Center_Y", "Center Y", kRange, 0.5f, 0.0f, 1.0f, {}},
        {"Glow", "Glow", kRange, 0.5f, 0.0f, 1.0f, {}},
        {"Warm", "Warm", kRange, 0.5f, 0.0f, 1.0f, {}},
        {"Volume_3D", "Volume 3D", kRange, 0.0f, 0.0f, 1.0f, {}},
        {"Mix", "Mix", kRange, 1.0f, 0.0f, 1.0f, {}},
        {"Motion_Mode", "Motion Mode", kOption, 0.0f, 0.0f, 1.0f, {"No Motion", "Motion"}},
        {"Motion", "Motion", kRange, 1.0f, 0.0f, 1.0f, {}},
        {"Motion_Sens", "Motion Sens", kRange, 0.6f, 0.0f, 1.0f, {}},
        {"Motion_Decay", "Motion Decay", kRange, 0.92f, 0.0f, 0.99f, {}},
        {"Studio_3D", "Studio 3D", kRange, 0.0f, 0.0f, 1.0f, {}},
        {"Debris", "Debris", kRange, 0.35f, 0.0f, 1.0f, {}},
        {"Collide", "Collide", kRange, 1.0f, 0.0f, 1.0f, {}},
        {"Ground", "Ground", kRange, 1.0f, 0.0f, 1.0f, {}},
        {"Material", "Material", kOption, 0.0f, 0.0f, 1.0f,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
          "Light", "Sparks", "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", kRange, 0.8f, 0.0f, 1.0f, {}},
        {"Inertia", "Inertia", kRange, 1.0f, 0.0f, 2.0f, {}},
        {"Scope", "Scope", kOption, 0.0f, 0.0f, 1.0f, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", kOption, 0.0f, 0.0f, 1.0f,
         {"Alpha (OrvAlpha)", "Luma Key"}},
        {"Luma_Key", "Luma Key", kRange, 0.12f, 0.0f, 1.0f, {}},
        {"Render_Scale", "Render Scale", kOption, 0.0f, 0.0f, 1.0f,
         {"Auto", "Full", "75%", "50%"}},
    };
    return kList;
}

std::vector<std::string> NamesOf(const CFFGLPluginManager& plugin) {
    std::vector<std::string> names;
    for (FFUInt32 i = 0; i < plugin.GetNumParams(); ++i) {
        names.push_back(plugin.GetParam(i)->GetName());
    }
    return names;
}

TEST(StandardParams, TidewashShowsTheHostTwentyTwoParametersInOrder) {
    const ZUNA_Tidewash effect;
    const std::vector<ExpectedParam>& expected = TidewashParams();
    ASSERT_EQ(effect.GetNumParams(), expected.size());
    for (FFUInt32 i = 0; i < expected.size(); ++i) {
        const ExpectedParam& want = expected[i];
        const ffglqs::Param* param = effect.GetParam(i);
        ASSERT_NE(param, nullptr) << "index " << i;
        SCOPED_TRACE(std::string("index ") + std::to_string(i) + " " + want.name);
        EXPECT_EQ(param->GetName(), want.name);
        EXPECT_EQ(param->GetDisplayName(), want.display);
        EXPECT_EQ(param->GetType(), want.type);
        // The defaults are decimal constants stored as float: exact float equality.
        EXPECT_EQ(param->GetValue(), want.defaultValue);
        EXPECT_EQ(param->GetMin(), want.minimum);
        EXPECT_EQ(param->GetMax(), want.maximum);
        ASSERT_EQ(param->GetNumElements(), want.labels.size());
        for (std::size_t k = 0; k < want.labels.size(); ++k) {
            const std::string* label = param->GetElementName(k);
            ASSERT_NE(label, nullptr) << "label " << k;
            EXPECT_EQ(*label, want.labels[k]);
            EXPECT_EQ(param->GetElementValue(k), static_cast<float>(k));
        }
    }
    EXPECT_EQ(effect.GetParam(static_cast<FFUInt32>(expected.size())), nullptr);
}

// ---------------------------------------------------------------- setup arguments

// A test effect: its own range parameters first, then the framework's setup.
class ConfiguredEffect : public FXBase {
public:
    ConfiguredEffect(const std::vector<std::string>& ownParams, int with3D, int materialPreset,
                     int scopeKind) {
        for (const std::string& name : ownParams) {
            RegisterParam(name, 0.25f, 0.0f, 1.0f);
        }
        SetupEffect("void main() { fragColor = vec4(0.0); }\n", with3D, materialPreset,
                    scopeKind);
    }
};

const std::vector<std::string> kFrameworkTail = {
    "Debris", "Collide", "Ground", "Material", "Edge_Smooth", "Inertia",
    "Scope",  "Mask_Source", "Luma_Key", "Render_Scale"};

std::vector<std::string> Join(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(StandardParams, OptionalEntriesFollowTheMotionAnd3DRules) {
    struct Case {
        const char* name;
        std::vector<std::string> own;
        int with3D;
        std::vector<std::string> expected;
        bool frameworkMotion;
    };
    const std::vector<std::string> motion = {"Motion_Mode", "Motion", "Motion_Sens",
                                             "Motion_Decay"};
    const std::vector<Case> cases = {
        {"no own parameters, no 3D", {}, 0, Join(motion, kFrameworkTail), true},
        {"no own parameters, 3D", {}, 1, Join(Join(motion, {"Studio_3D"}), kFrameworkTail),
         true},
        {"any non-zero 3D switch", {"A"}, -4,
         Join(Join(Join({"A"}, motion), {"Studio_3D"}), kFrameworkTail), true},
        // An effect with its own motion sensitivity runs its own motion logic: none of the four.
        {"own Motion_Sens", {"Amount", "Motion_Sens"}, 1,
         Join({"Amount", "Motion_Sens", "Studio_3D"}, kFrameworkTail), false},
        // Only the exact name counts; a longer one is just another effect parameter.
        {"own Motion_Sens2", {"Motion_Sens2"}, 0,
         Join(Join({"Motion_Sens2"}, motion), kFrameworkTail), true},
        {"own motion_sens (case differs)", {"motion_sens"}, 0,
         Join(Join({"motion_sens"}, motion), kFrameworkTail), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfiguredEffect effect(c.own, c.with3D, 0, 2);
        EXPECT_EQ(NamesOf(effect), c.expected);
        EXPECT_EQ(effect.frameworkMotion, c.frameworkMotion);
    }
}

// Every entry, the effect's own included, shows its name with a blank for each '_'.
TEST(StandardParams, DisplayNamesHaveBlanksForUnderscores) {
    const ConfiguredEffect effect({"Own_Param", "__Edge_", "Plain", "Motion_Sens2"}, 1, 0, 2);
    const std::pair<const char*, const char*> expected[] = {
        {"Own_Param", "Own Param"},     {"__Edge_", "  Edge "},         {"Plain", "Plain"},
        {"Motion_Sens2", "Motion Sens2"}, {"Motion_Mode", "Motion Mode"}, {"Studio_3D", "Studio 3D"},
        {"Mask_Source", "Mask Source"}, {"Render_Scale", "Render Scale"}, {"Luma_Key", "Luma Key"},
    };
    for (const auto& e : expected) {
        const ffglqs::Param* param = effect.FindParam(e.first);
        ASSERT_NE(param, nullptr) << e.first;
        EXPECT_EQ(param->GetDisplayName(), e.second);
    }
}

class RelightingEffect : public FXBase {
public:
    explicit RelightingEffect(const char* relightName) {
        RegisterParam("Volume_3D", 0.0f, 0.0f, 1.0f);
        relightParam = relightName;
        SetupEffect("void main() { fragColor = vec4(0.0); }\n", orv::kWith3D,
                    orv::kPresetFragment, orv::kScopeFullFrame);
    }
};

// The frame reads its parameters through handles found at setup: each names the registered
// parameter of its name, and is null exactly when the effect has no such parameter.
TEST(StandardParams, SetupFindsEveryParameterTheFrameReads) {
    struct Case {
        const char* name;
        std::vector<std::string> own;
        int with3D;
        bool motion;    // the framework's four motion parameters
        bool delay;     // the effect's own "Delay"
    };
    const Case cases[] = {
        {"the plugin's shape", {"Amount"}, 1, true, false},
        {"no 3D, with Delay", {"Delay"}, 0, true, true},
        {"own Motion_Sens", {"Motion_Sens", "Delay"}, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfiguredEffect effect(c.own, c.with3D, 0, 2);
        const orv::ParamHandles& h = FXBaseProbe(effect).Handles();
        auto expectNamed = [](const ffglqs::Param* handle, const char* name) {
            ASSERT_NE(handle, nullptr) << name;
            EXPECT_EQ(handle->GetName(), name);
        };
        for (const auto& always : std::vector<std::pair<const ffglqs::Param*, const char*>>{
                 {h.debris, "Debris"},           {h.collide, "Collide"},
                 {h.ground, "Ground"},           {h.material, "Material"},
                 {h.edgeSmooth, "Edge_Smooth"},  {h.inertia, "Inertia"},
                 {h.scope, "Scope"},             {h.maskSource, "Mask_Source"},
                 {h.lumaKey, "Luma_Key"},        {h.renderScale, "Render_Scale"}}) {
            expectNamed(always.first, always.second);
        }
        if (c.motion) {
            expectNamed(h.motionMode, "Motion_Mode");
            expectNamed(h.motion, "Motion");
            expectNamed(h.motionDecay, "Motion_Decay");
            expectNamed(h.motionSens, "Motion_Sens");
        } else {
            EXPECT_EQ(h.motionMode, nullptr);
            EXPECT_EQ(h.motion, nullptr);
        }
        if (c.with3D) {
            expectNamed(h.studio3D, "Studio_3D");
        } else {
            EXPECT_EQ(h.studio3D, nullptr);
        }
        if (c.delay) {
            expectNamed(h.delay, "Delay");
        } else {
            EXPECT_EQ(h.delay, nullptr);
        }
        EXPECT_EQ(h.relight, nullptr) << "no relighting amount named";
    }
    // The plugin's relighting amount; a name the effect does not have finds nothing.
    const ZUNA_Tidewash tidewash;
    const ffglqs::Param* relight = FXBaseProbe(tidewash).Handles().relight;
    ASSERT_NE(relight, nullptr);
    EXPECT_EQ(relight->GetName(), "Volume_3D");
    EXPECT_EQ(FXBaseProbe(RelightingEffect("Volume3D")).Handles().relight, nullptr);
}

float DefaultOf(const FXBase& effect, const char* name) {
    const ffglqs::Param* param = effect.FindParam(name);
    EXPECT_NE(param, nullptr) << name;
    return param ? param->GetValue() : -1.0f;
}

TEST(StandardParams, ScopeKindChoosesTheScopeAndMaskSourceDefaults) {
    struct Case {
        int scopeKind;
        float scope;       // 0 "Full Frame", 1 "Person"
        float maskSource;  // 0 "Alpha (OrvAlpha)", 1 "Luma Key"
    };
    const Case cases[] = {{0, 1.0f, 0.0f}, {1, 1.0f, 1.0f}, {2, 0.0f, 0.0f},
                          {7, 1.0f, 0.0f}, {-1, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("scope kind " + std::to_string(c.scopeKind));
        const ConfiguredEffect effect({}, 0, 0, c.scopeKind);
        EXPECT_EQ(DefaultOf(effect, "Scope"), c.scope);
        EXPECT_EQ(DefaultOf(effect, "Mask_Source"), c.maskSource);
    }
}

TEST(StandardParams, MaterialPresetArgumentIsLimitedToTheTenPresets) {
    const std::pair<int, int> cases[] = {{-5, 0}, {-1, 0}, {0, 0}, {6, 6},
                                         {9, 9},  {10, 9}, {1000, 9}};
    for (const auto& c : cases) {
        const ConfiguredEffect effect({}, 0, c.first, 2);
        EXPECT_EQ(effect.defaultMaterial, c.second) << "preset argument " << c.first;
        // The argument picks what "Auto" means; the Material choice itself starts at "None".
        EXPECT_EQ(DefaultOf(effect, "Material"), 0.0f);
    }
    EXPECT_EQ(ZUNA_Tidewash().defaultMaterial, 6);
}

// ---------------------------------------------------------------- values set by the host

TEST(StandardParams, SettingAValueStoresItOrResetsAnInvalidOptionToTheFirstLabel) {
    struct Case {
        const char* name;
        float sent;
        float stored;
    };
    // Range parameters keep what the host sends, even outside their range; options keep a
    // value whose whole part is a label index and store 0 otherwise.
    const Case cases[] = {
        {"Material", 12.0f, 0.0f},    {"Material", -1.0f, 0.0f},   {"Material", 11.0f, 11.0f},
        {"Material", 11.9f, 11.9f},   {"Material", 3.0f, 3.0f},    {"Material", -0.5f, -0.5f},
        {"Render_Scale", 4.0f, 0.0f}, {"Render_Scale", 2.0f, 2.0f}, {"Scope", 1.0f, 1.0f},
        {"Amount", 1.5f, 1.5f},       {"Inertia", -3.0f, -3.0f},  {"Motion_Decay", 0.995f, 0.995f},
    };
    ZUNA_Tidewash effect;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- " + std::to_string(c.sent));
        FFUInt32 index = 0;
        while (index < effect.GetNumParams() && effect.GetParam(index)->GetName() != c.name) {
            ++index;
        }
        ASSERT_LT(index, effect.GetNumParams());
        // Start from a known other value so that "stored" cannot be a leftover.
        ASSERT_EQ(effect.SetParamValue(index, 1.0f), ffgl::kSuccess);
        EXPECT_EQ(effect.SetParamValue(index, c.sent), ffgl::kSuccess);
        float value = std::nanf("");
        ASSERT_TRUE(effect.GetParamValue(index, &value));
        EXPECT_EQ(value, c.stored);
    }
}

}  // namespace
