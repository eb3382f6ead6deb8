// Pure logic of the kit layer, without a GL context: the frame clock, the verdict on a GL
// loader result, the program cache key and the option parameter's value rule.
//
// Sections: frame clock (host-driven, normal); GL loader verdict; program cache key; option
// values and range; display text.
#include "host/frame_clock.h"
#include "host/gl_loader.h"
#include "host/params.h"
#include "host/plugin.h"
#include "host/program_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---- Frame clock: host-driven -----------------------------------------------------------------

// One clock fed a sequence of host times; the expectation is for the LAST step.
struct HostClockCase {
    const char* name;
    std::vector<double> hostTimes;
    float time;
    float deltaTime;
    std::int32_t frame;
};

TEST(FrameClockHostDriven, FollowsHostTimeModulo4096WithClampedDelta) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    const HostClockCase cases[] = {
        // 5000 mod 4096 = 904; the first step from lastTime 0 is a jump, clamped to 0.25.
        {"first frame at 5000 s", {5000.0}, 904.0f, 0.25f, 1},
        {"steady 1/60 s steps", {10.0, 10.0 + 1.0 / 60.0}, 10.0f + 1.0f / 60.0f, 1.0f / 60.0f,
         2},
        {"jump back gives 0", {10.0, 9.0}, 9.0f, 0.0f, 2},
        {"jump forward by 2 s gives 0.25", {10.0, 12.0}, 12.0f, 0.25f, 2},
        {"same time twice gives 0", {10.0, 10.0}, 10.0f, 0.0f, 2},
        {"exactly 0.25 s is kept", {10.0, 10.25}, 10.25f, 0.25f, 2},
        // The wrap is a backward jump of the clock, not a huge step.
        {"wrap at 4096 gives 0", {4095.9, 4096.1}, 0.1f, 0.0f, 2},
        // The remainder keeps the sign of the host time.
        {"negative host time", {-5000.0}, -904.0f, 0.0f, 1},
        {"three frames count 3", {1.0, 1.1, 1.2}, 1.2f, 0.1f, 3},
        // A host that sends NaN or infinity must not turn every later uniform into NaN.
        {"NaN host time", {1.0, kNaN}, 0.0f, 0.0f, 2},
        {"infinite host time", {1.0, kInf}, 0.0f, 0.0f, 2},
    };
    for (const HostClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        orv::FrameClock clock;
        clock.startTime = 123;
        for (double hostTime : c.hostTimes) {
            // The wall clock must not matter with the host-driven clock.
            clock.Advance(true, hostTime, 987654321000);
        }
        // Host times near 4096 lose precision as float (ulp 2^-12 s): a few ulps of slack.
        EXPECT_NEAR(clock.time, c.time, 1e-3f);
        EXPECT_NEAR(clock.deltaTime, c.deltaTime, 1e-3f);
        EXPECT_FALSE(std::isnan(clock.time));
        EXPECT_FALSE(std::isnan(clock.deltaTime));
        EXPECT_EQ(clock.lastTime, clock.time);
        EXPECT_EQ(clock.frame, c.frame);
    }
}

TEST(FrameClockHostDriven, ExactValuesWhereFloatIsExact) {
    // 904 and 0.25 are exactly representable: no tolerance is needed and none is given.
    orv::FrameClock clock;
    clock.Advance(true, 5000.0, 0);
    EXPECT_EQ(clock.time, 904.0f);
    EXPECT_EQ(clock.deltaTime, 0.25f);
    EXPECT_EQ(clock.frame, 1);
    clock.Advance(true, 5002.0, 0);
    EXPECT_EQ(clock.time, 906.0f);
    EXPECT_EQ(clock.deltaTime, 0.25f);
    clock.Advance(true, 5001.5, 0);
    EXPECT_EQ(clock.time, 905.5f);
    EXPECT_EQ(clock.deltaTime, 0.0f);
    EXPECT_EQ(clock.frame, 3);
}

// ---- Frame clock: normal (wall clock) ---------------------------------------------------------

TEST(FrameClock, FrameCountStartsAgainAtOneInsteadOfOverflowing) {
    orv::FrameClock clock;
    clock.frame = INT32_MAX - 1;
    clock.Advance(true, 1.0, 0);
    EXPECT_EQ(clock.frame, INT32_MAX);
    clock.Advance(true, 2.0, 0);
    EXPECT_EQ(clock.frame, 1);
}

TEST(FrameClockNormal, FirstDeltaIsTimeSinceConstruction) {
    const std::int64_t start = 1700000000LL * 1000000000LL;  // a realistic epoch value
    orv::FrameClock clock;
    clock.startTime = start;
    clock.Advance(false, 5000.0, start + 1500000000LL);
    // Nanoseconds to seconds through float: 1.5 is exact.
    EXPECT_EQ(clock.time, 1.5f);
    EXPECT_EQ(clock.deltaTime, 1.5f);
    EXPECT_EQ(clock.frame, 1);
}

TEST(FrameClockNormal, StepsFollowTheWallClockUnclampedAndIgnoreHostTime) {
    const std::int64_t start = 1700000000LL * 1000000000LL;
    struct Step {
        std::int64_t sinceStartNanos;
        double hostTime;
        float time;
        float deltaTime;
    };
    const Step steps[] = {
        {2000000000LL, 0.0, 2.0f, 2.0f},
        {2500000000LL, 9999.0, 2.5f, 0.5f},
        // A 10 s gap is shown as it is: the normal clock does not clamp.
        {12500000000LL, 0.0, 12.5f, 10.0f},
        // The system time set back: a negative step, not hidden.
        {11500000000LL, 0.0, 11.5f, -1.0f},
    };
    orv::FrameClock clock;
    clock.startTime = start;
    std::int32_t frame = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sinceStartNanos);
        clock.Advance(false, step.hostTime, start + step.sinceStartNanos);
        ++frame;
        // Every value here is exact in float.
        EXPECT_EQ(clock.time, step.time);
        EXPECT_EQ(clock.deltaTime, step.deltaTime);
        EXPECT_EQ(clock.frame, frame);
    }
}

// ---- GL loader verdict ------------------------------------------------------------------------

TEST(GlewResultUsable, AcceptsOkAndNoGlxDisplayOnlyWithCoreFunctions) {
    struct Case {
        unsigned result;
        bool core;
        bool usable;
    };
    const Case cases[] = {
        {0, true, true},    // GLEW_OK
        {4, true, true},    // no GLX display, under EGL: the core entry points did load
        {4, false, false},  // ... but not when they did not
        {0, false, false},  // "OK" with null entry points would crash at the first draw
        {1, true, false},   // GLEW_ERROR_NO_GL_VERSION
        {2, true, false},
        {3, true, false},
        {8, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orv::GlewResultUsable(c.result, c.core), c.usable)
            << "result " << c.result << ", core functions " << c.core;
    }
}

// ---- Program cache key ------------------------------------------------------------------------

TEST(ProgramCacheKey, SeparatesTheStagesWithMarkers) {
    // vertex, 0x01, (no geometry), 0x01, fragment, 0x01, (no varyings).
    EXPECT_EQ(ffglex::ProgramCache::MakeKey("V", "F"), std::string("V\x01\x01" "F\x01"));
    EXPECT_EQ(ffglex::ProgramCache::MakeKey("", ""), std::string("\x01\x01\x01"));
    // Moving text from one stage to the other is a different program.
    EXPECT_NE(ffglex::ProgramCache::MakeKey("ab", "c"), ffglex::ProgramCache::MakeKey("a", "bc"));
    EXPECT_NE(ffglex::ProgramCache::MakeKey("x", "x"), ffglex::ProgramCache::MakeKey("xx", ""));
}

// ---- Option values ----------------------------------------------------------------------------

TEST(ParamOption, KeepsValuesWhoseWholePartIsALabelIndexElseStoresZero) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float sent;
        float stored;
    };
    // Twelve labels, like Material.
    const Case cases[] = {
        {"first label", 0.0f, 0.0f},
        {"last label", 11.0f, 11.0f},
        {"fraction of a valid index is kept as sent", 3.75f, 3.75f},
        {"just past the end", 12.0f, 0.0f},
        {"minus one", -1.0f, 0.0f},
        // trunc(-0.5) is 0, a valid index.
        {"small negative truncates to 0", -0.5f, -0.5f},
        {"huge", 1e30f, 0.0f},
        {"NaN", kNaN, 0.0f},
        {"infinity", kInf, 0.0f},
        {"minus infinity", -kInf, 0.0f},
    };
    std::vector<std::string> labels;
    for (int i = 0; i < 12; ++i) {
        labels.push_back("L" + std::to_string(i));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto option = ffglqs::ParamOption::Create("Material", labels, 5);
        ASSERT_EQ(option->GetValue(), 5.0f);
        option->SetValue(c.sent);
        EXPECT_EQ(option->GetValue(), c.stored);
    }
}

TEST(ParamOption, ElementsAreTheLabelsWithTheirIndexAsValue) {
    auto option = ffglqs::ParamOption::Create("Scope", {"Full Frame", "Person"}, 1);
    EXPECT_EQ(option->GetType(), ffgl::kParamOption);
    EXPECT_EQ(option->GetValue(), 1.0f);
    ASSERT_EQ(option->GetNumElements(), 2u);
    ASSERT_NE(option->GetElementName(1), nullptr);
    EXPECT_EQ(*option->GetElementName(1), "Person");
    EXPECT_EQ(option->GetElementName(2), nullptr);
    EXPECT_EQ(option->GetElementValue(1), 1.0f);
}

TEST(ParamOption, ReportsTheRangeOfAParameterWithoutOneWhateverItsLabelCount) {
    // Hosts take an option's choices from its labels; its range is the default 0 to 1.
    for (std::size_t count : {1u, 2u, 4u, 12u}) {
        SCOPED_TRACE(std::to_string(count) + " labels");
        auto option =
            ffglqs::ParamOption::Create("Choice", std::vector<std::string>(count, "label"), 0);
        EXPECT_EQ(option->GetMin(), 0.0f);
        EXPECT_EQ(option->GetMax(), 1.0f);
    }
}

// A text parameter, which the kit's registration does not offer: made here the way a plugin
// with one would hold it.
class TextParamPlugin : public CFFGLPlugin {
public:
    TextParamPlugin() {
        AddParam(std::make_shared<ffglqs::Param>("Caption", ffgl::kParamText, 0.0f));
        AddParam(ffglqs::ParamRange::Create("Amount", 0.25f, RangeStruct{0.0f, 1.0f}));
    }
    bool GlSetup(const FFGLViewportStruct&) override { return true; }
    void GlRelease() override {}
    FFUInt32 ProcessFrame(const ProcessOpenGLStruct&) override { return ffgl::kFailure; }
};

TEST(ParamDisplay, TextOnlyForValueParametersOfTheList) {
    TextParamPlugin plugin;
    ASSERT_NE(plugin.GetParamDisplay(1), nullptr);
    EXPECT_STREQ(plugin.GetParamDisplay(1), "0.250000");
    // The dispatcher turns these into the failure value.
    EXPECT_EQ(plugin.GetParamDisplay(0), nullptr) << "a text parameter";
    EXPECT_EQ(plugin.GetParamDisplay(2), nullptr) << "an index past the list";
}

}  // namespace
