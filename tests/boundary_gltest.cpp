// The plugin's host boundary as a host meets it: the built library loaded with dlopen and
// driven only through plugMain, in a headless context.
//
// Sections: fixture and helpers; registration and capabilities; function codes without an
// instance; parameter queries; parameter values; instantiate; program sharing; the GL context
// contract; host misuse.
#include "host/ffgl_mixed.h"
#include "boundary_probes.h"
#include "fxhost/gl_context.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using fxhost::FloatToBits;
using orv::test::GlObjects;
using orv::test::HostFrame;
using orv::test::ProbeGlObjects;

// ---- Fixture and helpers ----------------------------------------------------------------------

constexpr FFUInt32 kParamCount = 22;

FFMixed Mixed(FFUInt32 value) {
    return ffgl::MixedValue(value);
}

FFMixed Mixed(void* pointer) {
    return ffgl::MixedPointer(pointer);
}

// How a pointer answer fails: null, or the failure code in the low 32 bits.
bool IsFailurePointer(FFMixed answer) {
    const auto bits = reinterpret_cast<std::uintptr_t>(answer.PointerValue);
    return bits == 0 || (bits & 0xFFFFFFFFu) == 0xFFFFFFFFu;
}

// Never handed out by the plugin. Zero-filled, so a plugin that took it for an instance would
// call through a null virtual table and crash the test instead of passing it.
alignas(64) unsigned char gBogusInstance[1024] = {};

class Boundary : public orv::test::GlTest {
protected:
    void SetUp() override {
        orv::test::GlTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        plugin_ = Plugin();
        ASSERT_NE(plugin_, nullptr) << PluginError();
        startObjects_ = ProbeGlObjects();
    }

    // Every test gives back what it made, the plugin included: a program or target an
    // instance failed to release would otherwise sit unseen in the shared context, where
    // the program cache hands it to every later instance and hides the leak from them.
    void TearDown() override {
        if (plugin_ && !HasFailure()) {
            EXPECT_EQ(orv::test::DescribeAdded(startObjects_, ProbeGlObjects()), "")
                << "GL objects left behind by the test";
        }
        orv::test::GlTest::TearDown();
    }

    const fxhost::PluginLibrary& P() const { return *plugin_; }

    FFMixed Raw(FFUInt32 code, FFMixed input, FFInstanceID instance = nullptr) const {
        return plugin_->Call(code, input, instance);
    }

    // Binds the host's output and viewport as a host does before process OpenGL, hands the
    // input over and returns the plugin's answer.
    FFUInt32 RenderFrame(FFInstanceID instance, const HostFrame& frame,
                         const FFGLViewportStruct& viewport, double hostTime) const {
        frame.output.BindAsHostTarget();
        glViewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                   static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
        EXPECT_EQ(plugin_->SetTime(instance, hostTime), ffgl::kSuccess);
        return plugin_->ProcessOpenGL(instance, frame.Inputs(), frame.output.Fbo());
    }

    fxhost::PluginLibrary* plugin_ = nullptr;
    GlObjects startObjects_;
};

// Wide and short: the field grid stays small and every frame cheap on a software rasteriser.
constexpr FFGLViewportStruct kViewport = {0, 0, 96, 24};

// Maximum difference of any channel of two same-sized images, or 256 when the sizes differ.
int MaxDifference(const fxhost::ImageRGBA8& a, const fxhost::ImageRGBA8& b) {
    if (a.width != b.width || a.height != b.height) {
        return 256;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    }
    return worst;
}

// ---- Registration and capabilities ------------------------------------------------------------

TEST_F(Boundary, InfoRecordCarriesIdentifierNameVersionAndType) {
    const PluginInfoStruct* info = P().Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "Q7K3");
    // Not NUL-terminated when full: read at most 16 characters.
    EXPECT_EQ(std::string(info->PluginName, strnlen(info->PluginName, 16)), "Orvi Tidewash");
    EXPECT_EQ(info->PluginType, ffgl::kTypeEffect);
    // Asked again, the same record answers.
    EXPECT_EQ(P().Info(), info);
}

TEST_F(Boundary, ExtendedInfoCarriesTheProjectVersionADescriptionAndAnAboutText) {
    const PluginExtendedInfoStruct* info = P().ExtendedInfo();
    ASSERT_NE(info, nullptr);
    // The build's project version, the one place it is set.
    EXPECT_EQ(info->PluginMajorVersion, static_cast<FFUInt32>(ORV_PROJECT_VERSION_MAJOR));
    EXPECT_EQ(info->PluginMinorVersion, static_cast<FFUInt32>(ORV_PROJECT_VERSION_MINOR));
    // Hosts print these without a null check.
    ASSERT_NE(info->Description, nullptr);
    ASSERT_NE(info->About, nullptr);
    const std::string description = info->Description;
    const std::string about = info->About;
    EXPECT_NE(description.find("radial blur"), std::string::npos) << description;
    // One sentence.
    EXPECT_EQ(description.find('.'), description.size() - 1) << description;
    EXPECT_NE(about.find(std::string("Orvi Tidewash ") + ORV_PROJECT_VERSION), std::string::npos)
        << about;
    EXPECT_NE(about.find("MIT License"), std::string::npos) << about;
    EXPECT_EQ(info->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(info->FreeFrameExtendedDataBlock, nullptr);
}

TEST_F(Boundary, ThumbnailAnswersItsSizeThenFillsTheHostsBuffer) {
    GetThumbnailStruct size{0, 0, nullptr};
    ASSERT_EQ(P().CallPointer(ffgl::kGetThumbnail, &size), ffgl::kSuccess);
    EXPECT_GT(size.width, 0u);
    EXPECT_GT(size.height, 0u);
    EXPECT_LE(size.width * size.height, 256u * 256u) << "a thumbnail is small";
    const std::size_t bytes = static_cast<std::size_t>(size.width) * size.height * 4;
    // Guard bytes after the picture: nothing beyond it is written.
    std::vector<unsigned char> buffer(bytes + 16, 0xA5);
    GetThumbnailStruct fill{size.width, size.height, buffer.data()};
    ASSERT_EQ(P().CallPointer(ffgl::kGetThumbnail, &fill), ffgl::kSuccess);
    for (std::size_t i = bytes; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xA5) << "wrote past the picture at byte " << i;
    }
    // A picture, not an empty buffer: opaque, with more than a handful of colours.
    std::set<unsigned> colours;
    for (std::size_t i = 0; i < bytes; i += 4) {
        EXPECT_EQ(buffer[i + 3], 255u) << "pixel " << i / 4;
        colours.insert(buffer[i] << 16 | buffer[i + 1] << 8 | buffer[i + 2]);
    }
    EXPECT_GT(colours.size(), 100u);
    // A buffer the host sized otherwise is refused untouched: it may be too small.
    std::vector<unsigned char> small(16, 0x5A);
    GetThumbnailStruct wrong{size.width / 2, size.height, small.data()};
    EXPECT_EQ(P().CallPointer(ffgl::kGetThumbnail, &wrong), ffgl::kFailure);
    EXPECT_EQ(small, std::vector<unsigned char>(16, 0x5A));
}

TEST_F(Boundary, CapabilitiesAnswerSetTimeAndOneInputOnly) {
    struct Case {
        FFUInt32 capability;
        FFUInt32 answer;
    };
    const Case cases[] = {
        {ffgl::kCapSetTime, 1},
        {ffgl::kCapMinInputFrames, 1},
        {ffgl::kCapMaxInputFrames, 1},
        {ffgl::kCapTopLeftTextureOrientation, 0},
        // Everything else answers 0, the legacy capability codes included.
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {12, 0},
        {13, 0}, {14, 0}, {15, 0}, {17, 0}, {100, 0}, {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(P().PluginCaps(c.capability), c.answer) << "capability " << c.capability;
    }
}

TEST_F(Boundary, InputStatusIsInUseForInputZeroOnly) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(P().InputStatus(instance, 0), 1u);
    EXPECT_EQ(P().InputStatus(instance, 1), ffgl::kFailure);
    EXPECT_EQ(P().InputStatus(instance, 2), ffgl::kFailure);
    EXPECT_EQ(P().InputStatus(instance, 0xFFFFFFFFu), ffgl::kFailure);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

// ---- Function codes without an instance -------------------------------------------------------

TEST_F(Boundary, RetiredAndUnknownCodesFailWithOrWithoutAnInstance) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    const FFUInt32 retired[] = {1, 3, 11, 12, 14};
    const FFUInt32 unknown[] = {24, 25, 26, 27, 28, 29, 30, 52, 53, 100, 1000, 0xFFFFFFFFu};
    for (FFInstanceID owner : {static_cast<FFInstanceID>(nullptr), instance}) {
        for (FFUInt32 code : retired) {
            EXPECT_EQ(Raw(code, Mixed(0u), owner).UIntValue, ffgl::kFailure)
                << "retired code " << code << (owner ? " with" : " without") << " an instance";
        }
        for (FFUInt32 code : unknown) {
            EXPECT_EQ(Raw(code, Mixed(0u), owner).UIntValue, ffgl::kFailure)
                << "unknown code " << code << (owner ? " with" : " without") << " an instance";
        }
    }
    // None of them disturbed the instance.
    EXPECT_EQ(P().GetParameter(instance, 0), 0.5f);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, InstanceCodesFailWithANullOrUnknownInstance) {
    // Well-formed inputs, so that only the missing instance can make a call fail.
    SetParameterStruct set{};
    set.ParameterNumber = 0;
    set.NewParameterValue = Mixed(FloatToBits(0.25f));
    FFGLTextureStruct texture{16, 16, 16, 16, 0};
    FFGLTextureStruct* textures[] = {&texture};
    ProcessOpenGLStruct frame{1, textures, 0};
    double seconds = 1.0;
    FFGLViewportStruct viewport = kViewport;
    SetParameterElementValueStruct element{};
    SetBeatinfoStruct beat{128.0f, 0.5f};
    SetHostinfoStruct host{"host", "1"};
    GetParamEventsStruct events{0, nullptr};
    char buffer[32] = {};
    GetStringStruct displayName{0, {buffer, sizeof(buffer)}};

    struct Case {
        FFUInt32 code;
        FFMixed input;
        bool answersPointer;
    };
    const Case cases[] = {
        {ffgl::kGetParameterDisplay, Mixed(0u), true},
        {ffgl::kSetParameter, Mixed(&set), false},
        {ffgl::kGetParameter, Mixed(0u), false},
        {ffgl::kGetInputStatus, Mixed(0u), false},
        {ffgl::kProcessOpenGL, Mixed(&frame), false},
        {ffgl::kDeinstantiateGL, Mixed(0u), false},
        {ffgl::kSetTime, Mixed(&seconds), false},
        {ffgl::kConnect, Mixed(0u), false},
        {ffgl::kDisconnect, Mixed(0u), false},
        {ffgl::kResize, Mixed(&viewport), false},
        {ffgl::kSetParameterElementValue, Mixed(&element), false},
        {ffgl::kSetBeatInfo, Mixed(&beat), false},
        {ffgl::kSetHostInfo, Mixed(&host), false},
        {ffgl::kSetSampleRate, Mixed(48000u), false},
        {ffgl::kGetParameterEvents, Mixed(&events), false},
        {ffgl::kEnablePluginCap, Mixed(ffgl::kCapSetTime), false},
        {ffgl::kGetParameterDisplayName, Mixed(&displayName), false},
    };
    for (FFInstanceID owner : {static_cast<FFInstanceID>(nullptr),
                               static_cast<FFInstanceID>(gBogusInstance)}) {
        for (const Case& c : cases) {
            const FFMixed answer = Raw(c.code, c.input, owner);
            const bool failed =
                c.answersPointer ? IsFailurePointer(answer) : answer.UIntValue == ffgl::kFailure;
            EXPECT_TRUE(failed) << "code " << c.code << " with a "
                                << (owner ? "bogus" : "null") << " instance answered "
                                << answer.UIntValue;
        }
    }
    // Visibility falls back to the prototype without an instance, but a pointer we never
    // gave out is refused.
    EXPECT_EQ(P().ParameterVisibility(nullptr, 0), 1u);
    EXPECT_EQ(P().ParameterVisibility(gBogusInstance, 0), ffgl::kFailure);
    EXPECT_EQ(buffer[0], '\0') << "a refused display-name call wrote into the buffer";
}

// ---- Parameter queries ------------------------------------------------------------------------

struct ExpectedParam {
    const char* name;
    const char* displayName;
    FFUInt32 type;
    float defaultValue;
    float minimum;
    float maximum;
    std::vector<const char*> labels;  // option parameters only
    const char* group;
    bool visibleByDefault;  // hidden: it cannot act under the default options
};

// The effect's seven, then the framework's fifteen.
const std::vector<ExpectedParam>& ExpectedParams() {
    static const std::vector<ExpectedParam> params = {
        {"Amount", "Amount", ffgl::kParamStandard, 0.5f, 0.0f, 1.0f, {}, "Tidewash", true},
        {"Center_X", "Center X", ffgl::kParamStandard, 0.5f, 0.0f, 1.0f, {}, "Tidewash", true},
        {"Center_Y", "Center Y", ffgl::kParamStandard, 0.5f, 0.0f, 1.0f, {}, "Tidewash", true},
        {"Glow", "Glow", ffgl::kParamStandard, 0.5f, 0.0f, 1.0f, {}, "Tidewash", true},
        {"Warm", "Warm", ffgl::kParamStandard, 0.5f, 0.0f, 1.0f, {}, "Tidewash", true},
        {"Volume_3D", "Volume 3D", ffgl::kParamStandard, 0.0f, 0.0f, 1.0f, {}, "Tidewash", true},
        {"Mix", "Mix", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}, "Tidewash", true},
        {"Motion_Mode", "Motion Mode", ffgl::kParamOption, 0.0f, 0.0f, 1.0f,
         {"No Motion", "Motion"}, "Motion", true},
        {"Motion", "Motion", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}, "Motion", false},
        {"Motion_Sens", "Motion Sens", ffgl::kParamStandard, 0.6f, 0.0f, 1.0f, {}, "Motion", true},
        {"Motion_Decay", "Motion Decay", ffgl::kParamStandard, 0.92f, 0.0f, 0.99f, {}, "Motion",
         true},
        {"Studio_3D", "Studio 3D", ffgl::kParamStandard, 0.0f, 0.0f, 1.0f, {}, "Studio 3D", true},
        {"Debris", "Debris", ffgl::kParamStandard, 0.35f, 0.0f, 1.0f, {}, "Debris", false},
        {"Collide", "Collide", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}, "Debris", false},
        {"Ground", "Ground", ffgl::kParamStandard, 1.0f, 0.0f, 1.0f, {}, "Debris", false},
        {"Material", "Material", ffgl::kParamOption, 0.0f, 0.0f, 1.0f,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
          "Light", "Sparks", "Sand Dust", "Digital"}, "Debris", true},
        {"Edge_Smooth", "Edge Smooth", ffgl::kParamStandard, 0.8f, 0.0f, 1.0f, {}, "Person", true},
        {"Inertia", "Inertia", ffgl::kParamStandard, 1.0f, 0.0f, 2.0f, {}, "Person", true},
        {"Scope", "Scope", ffgl::kParamOption, 0.0f, 0.0f, 1.0f, {"Full Frame", "Person"},
         "Person", true},
        {"Mask_Source", "Mask Source", ffgl::kParamOption, 0.0f, 0.0f, 1.0f,
         {"Alpha (OrvAlpha)", "Luma Key"}, "Person", false},
        {"Luma_Key", "Luma Key", ffgl::kParamStandard, 0.12f, 0.0f, 1.0f, {}, "Person", false},
        {"Render_Scale", "Render Scale", ffgl::kParamOption, 0.0f, 0.0f, 1.0f,
         {"Auto", "Full", "75%", "50%"}, "Output", true},
    };
    return params;
}

TEST_F(Boundary, PrototypeAnswersTheFullParameterList) {
    ASSERT_EQ(P().Initialise(), ffgl::kSuccess);
    ASSERT_EQ(P().NumParameters(), kParamCount);
    ASSERT_EQ(ExpectedParams().size(), kParamCount);
    for (FFUInt32 i = 0; i < kParamCount; ++i) {
        const ExpectedParam& expected = ExpectedParams()[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(P().ParameterName(i).value_or("<null>"), expected.name);
        EXPECT_EQ(P().ParameterType(i), expected.type);
        EXPECT_EQ(P().ParameterUsage(i), ffgl::kUsageStandard);
        // The value the constructor gave, to the bit: no tolerance.
        EXPECT_EQ(FloatToBits(P().ParameterDefault(i)), FloatToBits(expected.defaultValue));
        const auto range = P().Range(i);
        ASSERT_TRUE(range.has_value());
        EXPECT_EQ(range->min, expected.minimum);
        EXPECT_EQ(range->max, expected.maximum);
        EXPECT_EQ(P().ParameterVisibility(nullptr, i), expected.visibleByDefault ? 1u : 0u);
        EXPECT_EQ(P().ParameterGroup(i).value_or("<failed>"), expected.group);

        const FFUInt32 count = static_cast<FFUInt32>(expected.labels.size());
        EXPECT_EQ(P().NumElements(i), count);
        for (FFUInt32 e = 0; e < count; ++e) {
            EXPECT_EQ(P().ElementName(i, e).value_or("<null>"), expected.labels[e]);
            EXPECT_EQ(P().ElementValue(i, e), static_cast<float>(e));
        }
        // One past the last element (the first, for a range parameter).
        EXPECT_FALSE(P().ElementName(i, count).has_value());
        GetParameterElementValueStruct past{i, count};
        EXPECT_EQ(P().CallPointer(ffgl::kGetParameterElementValue, &past), ffgl::kFailure);
    }
}

TEST_F(Boundary, DisplayNamesShowBlanksForUnderscores) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    for (FFUInt32 i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(P().DisplayName(instance, i).value_or("<failed>"),
                  ExpectedParams()[i].displayName);
    }
    EXPECT_FALSE(P().DisplayName(instance, kParamCount).has_value());
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, DisplayNameCopiesAtMostMaxToWriteWithoutTerminator) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    struct Case {
        FFUInt32 maxToWrite;
        FFUInt32 result;
        const char* buffer;  // the whole 12-byte buffer afterwards, '#' where untouched
    };
    // "Center X" (index 1) has 8 characters.
    const Case cases[] = {
        {0, ffgl::kFailure, "############"},
        {1, ffgl::kSuccess, "C###########"},
        {4, ffgl::kSuccess, "Cent########"},
        {8, ffgl::kSuccess, "Center X####"},
        {11, ffgl::kSuccess, "Center X####"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxToWrite);
        char buffer[12];
        std::memset(buffer, '#', sizeof(buffer));
        GetStringStruct request{1, {buffer, c.maxToWrite}};
        EXPECT_EQ(P().CallPointer(ffgl::kGetParameterDisplayName, &request, instance), c.result);
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), c.buffer);
    }
    GetStringStruct noAddress{1, {nullptr, 8}};
    EXPECT_EQ(P().CallPointer(ffgl::kGetParameterDisplayName, &noAddress, instance),
              ffgl::kFailure);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, QueriesPastTheListFail) {
    for (FFUInt32 index : {kParamCount, kParamCount + 1, 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(P().ParameterName(index).has_value());
        EXPECT_EQ(P().CallValue(ffgl::kGetParameterDefault, index), ffgl::kFailure);
        EXPECT_EQ(P().ParameterType(index), ffgl::kFailure);
        EXPECT_FALSE(P().Range(index).has_value());
        EXPECT_EQ(P().NumElements(index), ffgl::kFailure);
        EXPECT_FALSE(P().ElementName(index, 0).has_value());
        EXPECT_EQ(P().ParameterVisibility(nullptr, index), ffgl::kFailure);
    }
}

// ---- Visibility and its events ----------------------------------------------------------------

// The pending events of an instance as parameter index -> flags, collected the way a host
// does: the count first (no buffer), then a buffer of that size.
std::map<FFUInt32, FFUInt64> TakeEvents(const fxhost::PluginLibrary& plugin, FFInstanceID instance) {
    GetParamEventsStruct count{0, nullptr};
    EXPECT_EQ(plugin.CallPointer(ffgl::kGetParameterEvents, &count, instance), ffgl::kSuccess);
    std::vector<ParamEventStruct> events(count.numEvents + 1, ParamEventStruct{0xEEEEu, 0});
    GetParamEventsStruct take{count.numEvents, events.data()};
    EXPECT_EQ(plugin.CallPointer(ffgl::kGetParameterEvents, &take, instance), ffgl::kSuccess);
    EXPECT_EQ(take.numEvents, count.numEvents);
    EXPECT_EQ(events.back().ParameterNumber, 0xEEEEu) << "wrote past the room given";
    std::map<FFUInt32, FFUInt64> byParam;
    for (FFUInt32 i = 0; i < take.numEvents; ++i) {
        EXPECT_EQ(byParam.count(events[i].ParameterNumber), 0u) << "two events for one parameter";
        byParam[events[i].ParameterNumber] = events[i].eventFlags;
    }
    return byParam;
}

TEST_F(Boundary, OptionChangesHideAndShowControlsThatCannotActWithOneEventEach) {
    FFInstanceID instance = P().Instantiate(kViewport);
    FFInstanceID other = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(other, nullptr);
    // Instantiation pushes the defaults, which change nothing: no event.
    EXPECT_TRUE(TakeEvents(P(), instance).empty());
    for (FFUInt32 i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(P().ParameterVisibility(instance, i), ExpectedParams()[i].visibleByDefault ? 1u : 0u)
            << ExpectedParams()[i].name;
    }
    enum : FFUInt32 { kMotionMode = 7, kMotion = 8, kDebris = 12, kCollide = 13, kGround = 14,
                      kMaterial = 15, kScope = 18, kMaskSource = 19, kLumaKey = 20 };
    struct Step {
        const char* what;
        FFUInt32 index;
        float value;
        std::vector<FFUInt32> changed;  // parameters whose visibility flips, one event each
    };
    const Step steps[] = {
        {"Material Sparks", kMaterial, 9.0f, {kDebris, kCollide, kGround}},
        {"Material Fragment: still pieces", kMaterial, 2.0f, {}},
        {"Material None", kMaterial, 0.0f, {kDebris, kCollide, kGround}},
        {"Motion Mode Motion", kMotionMode, 1.0f, {kMotion}},
        {"Motion Mode No Motion", kMotionMode, 0.0f, {kMotion}},
        // Luma Key needs both the person scope and the luma key as its source.
        {"Scope Person", kScope, 1.0f, {kMaskSource}},
        {"Mask Source Luma Key", kMaskSource, 1.0f, {kLumaKey}},
        {"Scope Full Frame", kScope, 0.0f, {kMaskSource, kLumaKey}},
        {"Scope Person again", kScope, 1.0f, {kMaskSource, kLumaKey}},
        {"Mask Source Alpha", kMaskSource, 0.0f, {kLumaKey}},
        // A range parameter hides or shows nothing.
        {"Amount", 0, 0.3f, {}},
        // An option value that is no label is stored as 0 ("None"): back to hidden.
        {"Material Sparks", kMaterial, 9.0f, {kDebris, kCollide, kGround}},
        {"Material 12", kMaterial, 12.0f, {kDebris, kCollide, kGround}},
    };
    std::vector<bool> visible;
    for (FFUInt32 i = 0; i < kParamCount; ++i) visible.push_back(ExpectedParams()[i].visibleByDefault);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(P().SetParameter(instance, step.index, step.value), ffgl::kSuccess);
        std::map<FFUInt32, FFUInt64> expected;
        for (FFUInt32 index : step.changed) {
            expected[index] = ffgl::kEventVisibility;
            visible[index] = !visible[index];
        }
        EXPECT_EQ(TakeEvents(P(), instance), expected);
        for (FFUInt32 i = 0; i < kParamCount; ++i) {
            EXPECT_EQ(P().ParameterVisibility(instance, i), visible[i] ? 1u : 0u)
                << ExpectedParams()[i].name;
        }
    }
    // Per instance: the other one saw none of it, nor does the prototype.
    EXPECT_TRUE(TakeEvents(P(), other).empty());
    for (FFUInt32 i = 0; i < kParamCount; ++i) {
        const FFUInt32 byDefault = ExpectedParams()[i].visibleByDefault ? 1u : 0u;
        EXPECT_EQ(P().ParameterVisibility(other, i), byDefault) << ExpectedParams()[i].name;
        EXPECT_EQ(P().ParameterVisibility(nullptr, i), byDefault) << ExpectedParams()[i].name;
    }
    // A hidden control still takes and answers values.
    ASSERT_EQ(P().ParameterVisibility(instance, kLumaKey), 0u);
    EXPECT_EQ(P().SetParameter(instance, kLumaKey, 0.4f), ffgl::kSuccess);
    EXPECT_EQ(P().GetParameter(instance, kLumaKey), 0.4f);
    EXPECT_EQ(P().Deinstantiate(other), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, EventsOfAHostThatNeverCollectsStayBoundedAndNoneIsLost) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    // Thousands of changes, none collected: one pending entry per parameter at most.
    for (int i = 0; i < 5001; ++i) {
        ASSERT_EQ(P().SetParameter(instance, 15, i % 2 == 0 ? 9.0f : 0.0f), ffgl::kSuccess);
        ASSERT_EQ(P().SetParameter(instance, 7, static_cast<float>(i % 2)), ffgl::kSuccess);
    }
    GetParamEventsStruct count{0, nullptr};
    ASSERT_EQ(P().CallPointer(ffgl::kGetParameterEvents, &count, instance), ffgl::kSuccess);
    EXPECT_EQ(count.numEvents, 4u);
    // Taken a few at a time, oldest first; the rest stay pending.
    ParamEventStruct first[2] = {};
    GetParamEventsStruct two{2, first};
    ASSERT_EQ(P().CallPointer(ffgl::kGetParameterEvents, &two, instance), ffgl::kSuccess);
    EXPECT_EQ(two.numEvents, 2u);
    EXPECT_EQ(first[0].ParameterNumber, 12u);
    EXPECT_EQ(first[1].ParameterNumber, 13u);
    const std::map<FFUInt32, FFUInt64> rest = TakeEvents(P(), instance);
    EXPECT_EQ(rest, (std::map<FFUInt32, FFUInt64>{{8u, ffgl::kEventVisibility},
                                                   {14u, ffgl::kEventVisibility}}));
    // After the odd number of changes, the current answers are what the last values say.
    EXPECT_EQ(P().ParameterVisibility(instance, 12), 1u);
    EXPECT_EQ(P().ParameterVisibility(instance, 8), 0u);
    // Room for none is no failure and takes nothing.
    ASSERT_EQ(P().SetParameter(instance, 15, 0.0f), ffgl::kSuccess);
    ParamEventStruct unused{};
    GetParamEventsStruct none{0, &unused};
    EXPECT_EQ(P().CallPointer(ffgl::kGetParameterEvents, &none, instance), ffgl::kSuccess);
    EXPECT_EQ(none.numEvents, 0u);
    EXPECT_EQ(TakeEvents(P(), instance).size(), 3u);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

// ---- Parameter values -------------------------------------------------------------------------

std::vector<FFUInt32> AllValueBits(const fxhost::PluginLibrary& plugin, FFInstanceID instance) {
    std::vector<FFUInt32> bits;
    for (FFUInt32 i = 0; i < kParamCount; ++i) {
        bits.push_back(plugin.CallValue(ffgl::kGetParameter, i, instance));
    }
    return bits;
}

TEST_F(Boundary, SetAndGetRoundTripTheFloatBitsOfRangeParameters) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    // Values outside the range are stored as sent, so are the sign of zero and denormals.
    const float values[] = {0.25f, 0.0f, -0.0f, 1.0f, -3.5f, 7.25f, 1e30f, -1e30f, FLT_MAX,
                            std::numeric_limits<float>::denorm_min()};
    for (FFUInt32 i = 0; i < kParamCount; ++i) {
        if (ExpectedParams()[i].type != ffgl::kParamStandard) {
            continue;
        }
        for (float value : values) {
            SCOPED_TRACE(std::string(ExpectedParams()[i].name) + " = " + std::to_string(value));
            EXPECT_EQ(P().SetParameter(instance, i, value), ffgl::kSuccess);
            EXPECT_EQ(P().CallValue(ffgl::kGetParameter, i, instance), FloatToBits(value));
        }
    }
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, ValuesBelongToTheirInstanceAndNewInstancesStartAtTheDefaults) {
    FFInstanceID first = P().Instantiate(kViewport);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(P().SetParameter(first, 0, 0.75f), ffgl::kSuccess);
    ASSERT_EQ(P().SetParameter(first, 15, 8.0f), ffgl::kSuccess);
    FFInstanceID second = P().Instantiate(kViewport);
    ASSERT_NE(second, nullptr);
    for (FFUInt32 i = 0; i < kParamCount; ++i) {
        SCOPED_TRACE(ExpectedParams()[i].name);
        EXPECT_EQ(P().GetParameter(second, i), ExpectedParams()[i].defaultValue);
        EXPECT_EQ(P().ParameterDefault(i), ExpectedParams()[i].defaultValue);
    }
    EXPECT_EQ(P().GetParameter(first, 0), 0.75f);
    EXPECT_EQ(P().GetParameter(first, 15), 8.0f);
    EXPECT_EQ(P().Deinstantiate(second), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(first), ffgl::kSuccess);
}

TEST_F(Boundary, OptionValuesOutsideTheLabelsAreStoredAsZero) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    struct Case {
        const char* name;
        FFUInt32 index;
        float sent;
        float stored;
    };
    const Case cases[] = {
        {"Material last label", 15, 11.0f, 11.0f},
        {"Material 12", 15, 12.0f, 0.0f},
        {"Material -1", 15, -1.0f, 0.0f},
        {"Material huge", 15, 1e30f, 0.0f},
        {"Render_Scale 50%", 21, 3.0f, 3.0f},
        // A fraction whose whole part is a label index is kept as sent.
        {"Render_Scale 2.5", 21, 2.5f, 2.5f},
        {"Render_Scale 4", 21, 4.0f, 0.0f},
        {"Scope Person", 18, 1.0f, 1.0f},
        {"Scope 2", 18, 2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a non-zero label so that "stored as 0" is told apart from "unchanged".
        ASSERT_EQ(P().SetParameter(instance, c.index, 1.0f), ffgl::kSuccess);
        EXPECT_EQ(P().SetParameter(instance, c.index, c.sent), ffgl::kSuccess);
        EXPECT_EQ(FloatToBits(P().GetParameter(instance, c.index)), FloatToBits(c.stored));
    }
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, BadIndexAndNonFiniteValuesAreRefusedAndChangeNothing) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(P().SetParameter(instance, 3, 0.3f), ffgl::kSuccess);
    ASSERT_EQ(P().SetParameter(instance, 15, 5.0f), ffgl::kSuccess);
    const std::vector<FFUInt32> before = AllValueBits(P(), instance);

    for (FFUInt32 index : {kParamCount, kParamCount + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(P().SetParameter(instance, index, 0.9f), ffgl::kFailure) << index;
        EXPECT_EQ(P().CallValue(ffgl::kGetParameter, index, instance), ffgl::kFailure) << index;
    }
    // A NaN or infinity would reach every shader as a uniform: refused, old value kept.
    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
    for (FFUInt32 index : {3u, 15u, 0u, 21u}) {
        for (float value : nonFinite) {
            EXPECT_EQ(P().SetParameter(instance, index, value), ffgl::kFailure)
                << "index " << index << " value " << value;
        }
    }
    EXPECT_EQ(AllValueBits(P(), instance), before);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, DisplayTextIsTheOptionsLabelOrThePrintedValueThatNeverOverrunsSixteenChars) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, "0.500000"},
        {0.0f, "0.000000"},
        {-0.25f, "-0.250000"},
        // 15 characters: "%f" still fits with its terminator.
        {12345678.0f, "12345678.000000"},
        {-1234567.0f, "-1234567.000000"},
        // 16 characters would leave no room for the terminator: the short form.
        {123456789.0f, "1.23457e+08"},
        {-12345678.0f, "-1.23457e+07"},
        {1e30f, "1e+30"},
        {-1e30f, "-1e+30"},
        {FLT_MAX, "3.40282e+38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(P().SetParameter(instance, 0, c.value), ffgl::kSuccess);
        const FFMixed answer = Raw(ffgl::kGetParameterDisplay, Mixed(0u), instance);
        ASSERT_FALSE(IsFailurePointer(answer));
        const char* text = static_cast<const char*>(answer.PointerValue);
        EXPECT_LT(strnlen(text, 64), 16u);
        EXPECT_STREQ(text, c.text);
    }
    // Options show the label of their value; the full 16 characters of "Alpha (OrvAlpha)"
    // with their terminator.
    const struct {
        FFUInt32 index;
        float value;
        const char* text;
    } options[] = {
        {15, 9.0f, "Sparks"}, {15, 0.0f, "None"}, {15, 11.0f, "Digital"}, {21, 3.0f, "50%"},
        {21, 0.0f, "Auto"}, {19, 0.0f, "Alpha (OrvAlpha)"}, {19, 1.0f, "Luma Key"},
        {7, 1.0f, "Motion"},
        // Stored values between labels read as the frame reads them, to the nearest label.
        {15, 8.6f, "Sparks"}, {21, 2.4f, "75%"},
    };
    for (const auto& o : options) {
        SCOPED_TRACE(o.text);
        ASSERT_EQ(P().SetParameter(instance, o.index, o.value), ffgl::kSuccess);
        EXPECT_EQ(P().ParameterDisplay(instance, o.index).value_or("<failed>"), o.text);
    }
    // The failure value itself: a null text would read as success.
    EXPECT_EQ(Raw(ffgl::kGetParameterDisplay, Mixed(kParamCount), instance).UIntValue,
              ffgl::kFailure);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

// ---- Instantiate ------------------------------------------------------------------------------

TEST_F(Boundary, InstantiateWithoutAViewportFails) {
    EXPECT_EQ(Raw(ffgl::kInstantiateGL, Mixed(static_cast<void*>(nullptr))).UIntValue,
              ffgl::kFailure);
    // The plugin is not broken by it.
    FFInstanceID instance = P().Instantiate(kViewport);
    EXPECT_NE(instance, nullptr);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

// ---- Program sharing --------------------------------------------------------------------------

TEST_F(Boundary, InstancesInOneContextShareProgramsUntilTheLastOneGoes) {
    HostFrame frame;
    std::string error;
    ASSERT_TRUE(frame.Create(96, 24, 96, 24, &error)) << error;
    const GlObjects start = ProbeGlObjects();

    FFInstanceID first = P().Instantiate(kViewport);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(RenderFrame(first, frame, kViewport, 1.0), ffgl::kSuccess);
    const fxhost::ImageRGBA8 firstAtFrame1 = frame.output.ReadRGBA8();
    ASSERT_EQ(RenderFrame(first, frame, kViewport, 1.0 + 1.0 / 60.0), ffgl::kSuccess);
    const fxhost::ImageRGBA8 firstAtFrame2 = frame.output.ReadRGBA8();
    // Every program of an instance, those built at the first frame included.
    const std::vector<GLuint> programs =
        orv::test::Added(start.programs, ProbeGlObjects().programs);
    ASSERT_FALSE(programs.empty());

    FFInstanceID second = P().Instantiate(kViewport);
    ASSERT_NE(second, nullptr);
    frame.output.Clear(0, 0, 0, 0);
    ASSERT_EQ(RenderFrame(second, frame, kViewport, 1.0), ffgl::kSuccess);
    EXPECT_EQ(orv::test::NameList(orv::test::Added(start.programs, ProbeGlObjects().programs)),
              orv::test::NameList(programs))
        << "the second instance linked programs of its own";
    // Same programs, same input, same host times: the same picture, to the bit.
    EXPECT_EQ(MaxDifference(frame.output.ReadRGBA8(), firstAtFrame1), 0);

    ASSERT_EQ(P().Deinstantiate(first), ffgl::kSuccess);
    EXPECT_EQ(orv::test::Common(programs, ProbeGlObjects().programs), programs)
        << "destroying one instance deleted programs the other still uses";
    frame.output.Clear(0, 0, 0, 0);
    EXPECT_EQ(RenderFrame(second, frame, kViewport, 1.0 + 1.0 / 60.0), ffgl::kSuccess);
    const fxhost::ImageRGBA8 secondAtFrame2 = frame.output.ReadRGBA8();
    EXPECT_EQ(MaxDifference(secondAtFrame2, firstAtFrame2), 0);
    // Not an empty picture: the input is opaque and so is the effect over it.
    EXPECT_EQ(secondAtFrame2.At(48, 12)[3], 255);
    EXPECT_GT(int(secondAtFrame2.At(80, 12)[0]), 100);

    ASSERT_EQ(P().Deinstantiate(second), ffgl::kSuccess);
    EXPECT_EQ(orv::test::NameList(orv::test::Common(programs, ProbeGlObjects().programs)), "")
        << "programs outlived the last instance that used them";
    EXPECT_EQ(orv::test::DescribeAdded(start, ProbeGlObjects()), "");
    frame.Release();
}

TEST_F(Boundary, InstancesInTwoContextsNeverSharePrograms) {
    std::string error;
    HostFrame frame;
    ASSERT_TRUE(frame.Create(96, 24, 96, 24, &error)) << error;
    FFInstanceID here = P().Instantiate(kViewport);
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(RenderFrame(here, frame, kViewport, 1.0), ffgl::kSuccess);
    const fxhost::ImageRGBA8 expected = frame.output.ReadRGBA8();
    const std::vector<GLuint> programsHere = ProbeGlObjects().programs;
    ASSERT_FALSE(programsHere.empty());

    auto other = fxhost::GlContext::Create(&error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_TRUE(other->MakeCurrent(&error)) << error;
    // Occupy the same names in the other context: a cache that ignored the context would find
    // "valid" programs under the cached names there and hand out the wrong objects.
    std::vector<GLuint> decoys;
    while (decoys.empty() || decoys.back() < programsHere.back()) {
        decoys.push_back(glCreateProgram());
        ASSERT_NE(decoys.back(), 0u);
    }
    const GlObjects otherStart = ProbeGlObjects();
    HostFrame otherFrame;
    ASSERT_TRUE(otherFrame.Create(96, 24, 96, 24, &error)) << error;
    fxhost::SetContractDefaults();

    FFInstanceID there = P().Instantiate(kViewport);
    EXPECT_NE(there, nullptr);
    if (there) {
        EXPECT_FALSE(orv::test::Added(otherStart.programs, ProbeGlObjects().programs).empty())
            << "the instance in the second context linked no program of its own";
        EXPECT_EQ(RenderFrame(there, otherFrame, kViewport, 1.0), ffgl::kSuccess);
        EXPECT_EQ(MaxDifference(otherFrame.output.ReadRGBA8(), expected), 0);
        EXPECT_EQ(P().Deinstantiate(there), ffgl::kSuccess);
    }
    otherFrame.Release();
    for (GLuint decoy : decoys) {
        glDeleteProgram(decoy);
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    other.reset();
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;

    // The first context's instance lost nothing.
    EXPECT_EQ(ProbeGlObjects().programs, programsHere);
    EXPECT_EQ(RenderFrame(here, frame, kViewport, 1.0 + 1.0 / 60.0), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(here), ffgl::kSuccess);
    frame.Release();
}

// ---- The GL context contract ------------------------------------------------------------------

TEST_F(Boundary, EveryCallHandsTheHostContextBackAsItWas) {
    std::string error;
    // A viewport with a non-zero origin in a larger host framebuffer, and a read framebuffer
    // other than the draw one: a plugin that restores "the" framebuffer or assumes the
    // viewport starts at 0 shows up here.
    const FFGLViewportStruct viewport = {3, 2, 160, 40};
    HostFrame frame;
    ASSERT_TRUE(frame.Create(160, 40, 166, 44, &error)) << error;
    fxhost::OutputFramebuffer readTarget;
    ASSERT_TRUE(readTarget.Create(8, 8, fxhost::ColorFormat::kRGBA8, &error)) << error;

    frame.output.BindAsHostTarget();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readTarget.Fbo());
    glViewport(3, 2, 160, 40);
    fxhost::SetContractDefaults();
    const fxhost::GlStateSnapshot host = fxhost::Capture();
    ASSERT_EQ(fxhost::Diff(fxhost::ContractDefaultsLike(host), host), "");
    ASSERT_EQ(host.drawFramebuffer, frame.output.Fbo());
    ASSERT_EQ(host.readFramebuffer, readTarget.Fbo());

    auto expectUntouched = [&](const char* call) {
        EXPECT_EQ(fxhost::Diff(host, fxhost::Capture()), "") << "after " << call;
        EXPECT_EQ(fxhost::TakeGlErrors(), "") << "after " << call;
    };

    FFInstanceID instance = P().Instantiate(viewport);
    expectUntouched("instantiate");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(P().SetHostInfo(instance, "fxhost", "1.0"), ffgl::kSuccess);
    EXPECT_EQ(P().SetSampleRate(instance, 48000), ffgl::kSuccess);
    EXPECT_EQ(P().Connect(instance), ffgl::kSuccess);
    expectUntouched("host info, sample rate and connect");

    // Each frame switches on another part of the pipeline: the defaults, the motion reveal
    // with a person scope, the half-scale render with its blit, a debris material.
    struct Step {
        const char* name;
        FFUInt32 param;
        float value;
        FFGLViewportStruct resize;
    };
    const Step steps[] = {
        {"defaults", 0, 0.5f, {0, 0, 0, 0}},
        {"motion reveal", 7, 1.0f, {0, 0, 0, 0}},
        {"person scope", 18, 1.0f, {0, 0, 0, 0}},
        {"render scale 50%", 21, 3.0f, {0, 0, 0, 0}},
        {"material Light", 15, 8.0f, {0, 0, 0, 0}},
        {"after a resize", 21, 1.0f, {3, 2, 120, 40}},
    };
    double hostTime = 10.0;
    FFGLViewportStruct current = viewport;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.resize.width > 0) {
            current = step.resize;
            EXPECT_EQ(P().Resize(instance, current), ffgl::kSuccess);
            expectUntouched("resize");
        }
        hostTime += 1.0 / 60.0;
        EXPECT_EQ(P().SetTime(instance, hostTime), ffgl::kSuccess);
        EXPECT_EQ(P().SetBeatInfo(instance, 120.0f, 0.25f), ffgl::kSuccess);
        EXPECT_EQ(P().SetParameter(instance, step.param, step.value), ffgl::kSuccess);
        expectUntouched("time, beat and parameter");
        // The host's viewport stays what it was at the start (a host need not follow the
        // plugin's size); the plugin must neither rely on it nor change it.
        EXPECT_EQ(P().ProcessOpenGL(instance, frame.Inputs(), frame.output.Fbo()),
                  ffgl::kSuccess);
        expectUntouched("process OpenGL");
    }
    EXPECT_EQ(P().Disconnect(instance), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
    expectUntouched("deinstantiate");

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    readTarget.Release();
    frame.Release();
}

// ---- Host misuse ------------------------------------------------------------------------------

TEST_F(Boundary, NullRecordsFailForEveryPointerTakingCode) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    struct Case {
        FFUInt32 code;
        bool needsInstance;
        bool answersPointer;
    };
    const Case cases[] = {
        {ffgl::kSetParameter, true, false},
        {ffgl::kProcessOpenGL, true, false},
        {ffgl::kInstantiateGL, false, false},
        {ffgl::kSetTime, true, false},
        {ffgl::kResize, true, false},
        {ffgl::kGetParameterElementName, false, true},
        {ffgl::kGetParameterElementValue, false, false},
        {ffgl::kSetBeatInfo, true, false},
        {ffgl::kSetHostInfo, true, false},
        {ffgl::kGetRange, false, false},
        {ffgl::kGetThumbnail, false, false},
        {ffgl::kGetParameterEvents, true, false},
        {ffgl::kGetParameterGroup, false, false},
        {ffgl::kGetParameterDisplayName, true, false},
    };
    for (const Case& c : cases) {
        const FFMixed answer =
            Raw(c.code, Mixed(static_cast<void*>(nullptr)), c.needsInstance ? instance : nullptr);
        if (c.answersPointer) {
            EXPECT_EQ(answer.PointerValue, nullptr) << "code " << c.code;
        } else {
            EXPECT_EQ(answer.UIntValue, ffgl::kFailure) << "code " << c.code;
        }
    }
    // The instance still answers normally.
    EXPECT_EQ(P().GetParameter(instance, 6), 1.0f);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
}

TEST_F(Boundary, FramesWithoutAUsableInputFailAndLeaveTheOutputAlone) {
    std::string error;
    HostFrame frame;
    ASSERT_TRUE(frame.Create(96, 24, 96, 24, &error)) << error;
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);

    frame.output.Clear(0.2f, 0.4f, 0.6f, 0.8f);
    const fxhost::ImageRGBA8 cleared = frame.output.ReadRGBA8();
    frame.output.BindAsHostTarget();
    const fxhost::GlStateSnapshot host = fxhost::Capture();

    FFGLTextureStruct* noTexture[] = {nullptr};
    FFGLTextureStruct texture = frame.input.Record();
    FFGLTextureStruct* oneTexture[] = {&texture};
    struct Case {
        const char* name;
        ProcessOpenGLStruct record;
    };
    const Case cases[] = {
        {"null texture list", {1, nullptr, frame.output.Fbo()}},
        {"zero inputs", {0, oneTexture, frame.output.Fbo()}},
        {"zero inputs, null list", {0, nullptr, frame.output.Fbo()}},
        {"null first input", {1, noTexture, frame.output.Fbo()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessOpenGLStruct record = c.record;
        EXPECT_EQ(P().CallPointer(ffgl::kProcessOpenGL, &record, instance), ffgl::kFailure);
        EXPECT_EQ(fxhost::Diff(host, fxhost::Capture()), "");
        EXPECT_EQ(MaxDifference(frame.output.ReadRGBA8(), cleared), 0);
    }
    // A good frame afterwards still renders.
    EXPECT_EQ(RenderFrame(instance, frame, kViewport, 1.0), ffgl::kSuccess);
    EXPECT_NE(MaxDifference(frame.output.ReadRGBA8(), cleared), 0);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
    frame.Release();
}

TEST_F(Boundary, DegenerateSizesNeitherCrashNorLeaveGlErrors) {
    std::string error;
    HostFrame frame;
    ASSERT_TRUE(frame.Create(96, 24, 96, 24, &error)) << error;
    const FFGLViewportStruct empty = {0, 0, 0, 0};

    // A 0 x 0 viewport at instantiate: failing is allowed, crashing or leaving a GL error
    // behind is not.
    FFInstanceID instance = P().Instantiate(empty);
    if (instance) {
        RenderFrame(instance, frame, empty, 1.0);
        EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");

    // Resized to nothing, and input records with no picture or no texture.
    instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(P().Resize(instance, empty), ffgl::kSuccess);
    RenderFrame(instance, frame, empty, 2.0);
    EXPECT_EQ(P().Resize(instance, kViewport), ffgl::kSuccess);
    const FFGLTextureStruct oddInputs[] = {
        {0, 0, 0, 0, frame.input.Handle()},
        {96, 24, 0, 0, frame.input.Handle()},
        {96, 24, 96, 24, 0},
    };
    for (const FFGLTextureStruct& input : oddInputs) {
        frame.output.BindAsHostTarget();
        P().ProcessOpenGL(instance, {input}, frame.output.Fbo());
    }
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    // Still a working instance.
    EXPECT_EQ(RenderFrame(instance, frame, kViewport, 3.0), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    frame.Release();
}

TEST_F(Boundary, HugeViewportsFailOrRenderButLeaveNoGlError) {
    std::string error;
    HostFrame frame;
    ASSERT_TRUE(frame.Create(96, 24, 96, 24, &error)) << error;
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    // The host's own framebuffer and GL viewport stay small; only the size the plugin was
    // told is absurd. A field grid as tall as the first one asks is beyond any GL limit.
    const FFGLViewportStruct huge[] = {
        {0, 0, 1, 60000},
        {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFF0u, 0xFFFFFFF0u, 96, 24},
    };
    for (const FFGLViewportStruct& viewport : huge) {
        SCOPED_TRACE(std::to_string(viewport.x) + "," + std::to_string(viewport.y) + " " +
                     std::to_string(viewport.width) + " x " + std::to_string(viewport.height));
        EXPECT_EQ(P().Resize(instance, viewport), ffgl::kSuccess);
        frame.output.BindAsHostTarget();
        P().ProcessOpenGL(instance, frame.Inputs(), frame.output.Fbo());
        // A host that checks glGetError after our call must not find our failures there.
        EXPECT_EQ(fxhost::TakeGlErrors(), "");
    }
    EXPECT_EQ(P().Resize(instance, kViewport), ffgl::kSuccess);
    EXPECT_EQ(RenderFrame(instance, frame, kViewport, 4.0), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    frame.Release();
}

TEST_F(Boundary, SecondDeinstantiateOfTheSameInstanceFails) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kFailure);
    // Any other instance call on the dead handle fails too.
    EXPECT_EQ(P().SetParameter(instance, 0, 0.1f), ffgl::kFailure);
    EXPECT_EQ(P().SetTime(instance, 1.0), ffgl::kFailure);
}

TEST_F(Boundary, DeinitialiseDropsThePrototypeAndQueriesRecreateIt) {
    FFInstanceID instance = P().Instantiate(kViewport);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(P().SetParameter(instance, 1, 0.2f), ffgl::kSuccess);

    EXPECT_EQ(P().Deinitialise(), ffgl::kSuccess);
    EXPECT_EQ(P().NumParameters(), kParamCount);
    EXPECT_EQ(P().ParameterName(0).value_or("<null>"), "Amount");
    EXPECT_EQ(P().ParameterDefault(17), 1.0f);

    // Twice in a row, then a new instance: it takes its defaults from the new prototype.
    EXPECT_EQ(P().Deinitialise(), ffgl::kSuccess);
    EXPECT_EQ(P().Deinitialise(), ffgl::kSuccess);
    FFInstanceID fresh = P().Instantiate(kViewport);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(P().GetParameter(fresh, 1), 0.5f);
    // Instances live on without the prototype.
    EXPECT_EQ(P().GetParameter(instance, 1), 0.2f);
    EXPECT_EQ(P().Deinstantiate(fresh), ffgl::kSuccess);
    EXPECT_EQ(P().Deinstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(P().Initialise(), ffgl::kSuccess);
}

}  // namespace
