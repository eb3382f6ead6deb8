// The size rules of a frame, without GL: field grid, render scale and internal render size, big
// output, and the sizes of the stabilised input, history, state and pre-pass buffers. Each table
// holds worked values; the awkward rows are the floors, the strict thresholds and the rounding of
// halves, which is where a rule written slightly differently gives a different target size.
//
// Sections: field grid; render scale; internal render size; big output; stabilised input;
// history and state; pre-pass.
#include "framework/pipeline/frame_sizes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace orv {

// Readable sizes in failure messages; found by argument lookup, so outside the unnamed namespace.
std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << s.width << " x " << s.height;
}

namespace {

// Option values of Render_Scale as the host sends them.
constexpr float kAuto = 0.0f;
constexpr float kFull = 1.0f;
constexpr float k75 = 2.0f;
constexpr float k50 = 3.0f;

// ---- Field grid -------------------------------------------------------------------------------

TEST(FrameSizes, FieldGridIs480WideWithHeightFromThePluginViewport) {
    struct Case {
        const char* name;
        int width, height;
        int expectedHeight;
    };
    const std::vector<Case> cases = {
        {"landscape 1080p", 1920, 1080, 270},
        {"portrait 1080p", 1080, 1920, 853},  // 853.33 rounds down
        {"very wide: the floor of 16", 4000, 100, 16},
        {"zero viewport counts as 1 x 1", 0, 0, 480},
        {"zero width alone", 0, 10, 4800},
        {"negative sizes count as 1", -20, -20, 480},
        {"1920 x 1200", 1920, 1200, 300},
        {"exact half above the floor", 64, 3, 23},    // 22.5 -> 23
        {"just under a half", 1000, 51, 24},          // 24.48 -> 24
        {"short strip at the floor exactly", 480, 16, 16},
        {"480 x 32", 480, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldHeight(c.width, c.height), c.expectedHeight);
    }
    EXPECT_EQ(kFieldWidth, 480);
}

// ---- Render scale -----------------------------------------------------------------------------

TEST(FrameSizes, RenderScaleFromTheOptionAndTheHostViewport) {
    // Exact compares: the fixed choices are exact constants, and "Auto" either gives exactly
    // 1.0 or the float of sqrt(3840 x 2160 / pixels), checked with a relative tolerance below.
    struct Case {
        const char* name;
        float option;
        int width, height;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"Auto at 4K stays full", kAuto, 3840, 2160, 1.0f},
        {"Auto at 8K halves", kAuto, 7680, 4320, 0.5f},
        {"Auto at 3840 x 2400: 0.95 is not below 0.92", kAuto, 3840, 2400, 1.0f},
        {"Auto at 0 x 0", kAuto, 0, 0, 1.0f},
        {"Auto at 1 x 1", kAuto, 1, 1, 1.0f},
        {"Auto at 1080p", kAuto, 1920, 1080, 1.0f},
        {"Full at 8K", kFull, 7680, 4320, 1.0f},
        {"75% anywhere", k75, 320, 180, 0.75f},
        {"50% anywhere", k50, 20, 20, 0.5f},
        {"50% even when Auto would keep full", k50, 3840, 2160, 0.5f},
        {"an option value rounds to the nearest choice", 2.6f, 320, 180, 0.5f},
        {"1.4 is Full", 1.4f, 7680, 4320, 1.0f},
        {"unknown choice behaves like Auto (small)", 7.0f, 320, 180, 1.0f},
        {"unknown choice behaves like Auto (8K)", 7.0f, 7680, 4320, 0.5f},
        {"negative choice behaves like Auto", -1.0f, 7680, 4320, 0.5f},
        {"NaN from a host behaves like Auto", nan, 7680, 4320, 0.5f},
        {"infinity from a host behaves like Auto", inf, 320, 180, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenderScale(c.option, c.width, c.height), c.expected);
    }
}

TEST(FrameSizes, AutoScaleTargetsAbout4KPixelsAboveThe092Threshold) {
    struct Case {
        const char* name;
        int width, height;
    };
    // All above 3840 x 2160 / 0.92^2 = 9,799,622 pixels, so all scale down.
    const std::vector<Case> cases = {
        {"just past the threshold", 4000, 2450},  // s = 0.91998
        {"5K", 5120, 2880},
        {"tall 8K", 4320, 7680},
        {"very wide", 16000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double pixels = static_cast<double>(c.width) * c.height;
        const double expected = std::sqrt(3840.0 * 2160.0 / pixels);
        const float scale = RenderScale(kAuto, c.width, c.height);
        EXPECT_LT(scale, 0.92f);
        EXPECT_NEAR(scale, expected, expected * 1e-6);
        // The scaled output holds about as many pixels as 4K.
        const InternalSize internal = InternalRenderSize(c.width, c.height, scale);
        const double internalPixels =
            static_cast<double>(internal.size.width) * internal.size.height;
        EXPECT_NEAR(internalPixels / (3840.0 * 2160.0), 1.0, 0.002);
    }
    // One pixel row under the threshold keeps full size.
    EXPECT_EQ(RenderScale(kAuto, 4000, 2449), 1.0f);  // 9,796,000 pixels
}

// ---- Internal render size ---------------------------------------------------------------------

TEST(FrameSizes, InternalRenderSizeRoundsHalvesUpAndFloorsAt16) {
    struct Case {
        const char* name;
        int width, height;
        float scale;
        Size expected;
        int heightBeforeFloor;
    };
    const std::vector<Case> cases = {
        {"8K at Auto's 0.5", 7680, 4320, 0.5f, {3840, 2160}, 2160},
        {"50% of 20 x 20 is held at 16 x 16", 20, 20, 0.5f, {16, 16}, 10},
        {"0 x 0 at 1.0", 0, 0, 1.0f, {16, 16}, 0},
        {"75% of 2560 x 1440", 2560, 1440, 0.75f, {1920, 1080}, 1080},
        {"odd sizes: halves away from zero", 333, 177, 0.5f, {167, 89}, 89},  // 166.5, 88.5
        {"75% of an odd size", 333, 177, 0.75f, {250, 133}, 133},  // 249.75, 132.75
        {"wide strip keeps its width, height floored", 4000, 20, 0.5f, {2000, 16}, 10},
        {"full scale is the viewport", 1280, 720, 1.0f, {1280, 720}, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InternalSize internal = InternalRenderSize(c.width, c.height, c.scale);
        EXPECT_EQ(internal.size, c.expected);
        EXPECT_EQ(internal.heightBeforeFloor, c.heightBeforeFloor);
    }
}

// ---- Big output -------------------------------------------------------------------------------

TEST(FrameSizes, BigOutputIsStrictlyMoreThanFourMillionPixelsWithGenericInertia) {
    struct Case {
        const char* name;
        bool genericInertia;
        Size internal;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"exactly 4,000,000", true, {4000, 1000}, false},
        {"exactly 4,000,000 the other way", true, {2000, 2000}, false},
        {"one pixel more", true, {4000001, 1}, true},
        {"one column more", true, {4001, 1000}, true},
        {"4K", true, {3840, 2160}, true},
        {"1080p", true, {1920, 1080}, false},
        {"without generic inertia nothing is big", false, {3840, 2160}, false},
        // The product is taken in double: in int it would wrap negative here.
        {"product beyond 32 bits", true, {65536, 65536}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsBigOutput(c.genericInertia, c.internal), c.expected);
    }
}

// ---- Stabilised input -------------------------------------------------------------------------

TEST(FrameSizes, StabilisedInputFollowsTheAllocatedInputCappedWhenScaled) {
    struct Case {
        const char* name;
        unsigned hardwareWidth, hardwareHeight;
        float option;
        int viewportWidth, viewportHeight;
        Size expected;
    };
    const std::vector<Case> cases = {
        // The whole allocation, not the picture: the pass samples the texture over its full
        // extent so the stabilised input keeps the host's maxUV.
        {"2048 x 2048 allocation at full scale", 2048, 2048, kAuto, 1920, 1080, {2048, 2048}},
        {"50% on 1080p caps each side", 2048, 2048, k50, 1920, 1080, {960, 540}},
        {"cap only where the input is larger", 640, 2048, k50, 1920, 1080, {640, 540}},
        {"75% of 2560 x 1440", 4096, 4096, k75, 2560, 1440, {1920, 1080}},
        {"zero hardware size counts as 1", 0, 0, kAuto, 320, 180, {1, 1}},
        {"Auto scaling an 8K output caps too", 8192, 8192, kAuto, 7680, 4320, {3840, 2160}},
        {"Full never caps", 8192, 4096, kFull, 320, 180, {8192, 4096}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float scale = RenderScale(c.option, c.viewportWidth, c.viewportHeight);
        const InternalSize internal = InternalRenderSize(c.viewportWidth, c.viewportHeight, scale);
        EXPECT_EQ(StabilisedInputSize(c.hardwareWidth, c.hardwareHeight, scale, internal.size),
                  c.expected);
    }
}

TEST(FrameSizes, StabilisedInputOfAnAbsurdAllocationStaysPositive) {
    // A host record is unsigned: a value past INT_MAX must not turn into a negative size.
    const Size size = StabilisedInputSize(0xFFFFFFFFu, 0x80000000u, 1.0f, Size{16, 16});
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
}

// ---- History and state ------------------------------------------------------------------------

TEST(FrameSizes, HistoryAndStateShareOfTheViewportWithinThe1080pBudget) {
    struct Case {
        const char* name;
        int width, height;
        float scale;
        Size expected;
    };
    const std::vector<Case> cases = {
        {"scale 1.0 on 4K halves each side", 3840, 2160, 1.0f, {1920, 1080}},
        {"default 0.5 on 4K", 3840, 2160, 0.5f, {1920, 1080}},
        {"default 0.5 on 1080p", 1920, 1080, 0.5f, {960, 540}},
        {"exactly the budget is kept", 1920, 1080, 1.0f, {1920, 1080}},
        // 2560 x 1440 = 3,686,400: factor 0.75 exactly.
        {"over the budget, exact factor", 2560, 1440, 1.0f, {1920, 1080}},
        // 2000 x 2000: factor 0.72, 1440 x 1440.
        {"square over budget", 2000, 2000, 1.0f, {1440, 1440}},
        {"tiny viewport floors at 8", 10, 10, 0.5f, {8, 8}},
        {"zero viewport floors at 8", 0, 0, 1.0f, {8, 8}},
        {"halves round away from zero", 333, 177, 0.5f, {167, 89}},
        // A sliver over budget: the 8 floor survives the shrink.
        {"very wide over budget keeps 8 rows", 1000000, 8, 1.0f, {509116, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistorySize(c.width, c.height, c.scale), c.expected);
        // The state buffer follows the same rule with its own scale.
        EXPECT_EQ(StateSize(c.width, c.height, c.scale), c.expected);
    }
}

// ---- Pre-pass ---------------------------------------------------------------------------------

TEST(FrameSizes, PrePassKeeps720LinesWithinItsPixelBudget) {
    struct Case {
        const char* name;
        int viewportWidth, viewportHeight;
        float renderScale;
        float preScale;
        double budget;
        Size fixed;
        Size expected;
    };
    const double kDefaultBudget = 1036800.0;
    const std::vector<Case> cases = {
        // Up to 720 lines the pre-pass is never below full size.
        {"0.5 on 720p becomes full", 1280, 720, 1.0f, 0.5f, kDefaultBudget, {}, {1280, 720}},
        {"0.5 on a small output becomes full", 320, 180, 1.0f, 0.5f, kDefaultBudget, {},
         {320, 180}},
        {"a scale above 1 is kept up to 720 lines", 320, 180, 1.0f, 2.0f, kDefaultBudget, {},
         {640, 360}},
        // 1080 lines: 0.5 would give 540 < 720, so the scale becomes 720 / 1080.
        {"0.5 on 1080p is lifted to 720 lines", 1920, 1080, 1.0f, 0.5f, kDefaultBudget, {},
         {1280, 720}},
        // 4K: 0.5 gives 1080 lines, then 1920 x 1080 is over budget: factor 1 / sqrt(2).
        {"0.5 on 4K shrinks into the budget", 3840, 2160, 1.0f, 0.5f, kDefaultBudget, {},
         {1357, 763}},
        // 1280 x 720 into 4096 pixels: factor 1 / 15.
        {"a tiny budget is raised to 4096", 1920, 1080, 1.0f, 0.5f, 0.0, {}, {85, 48}},
        {"a fixed size replaces the rule", 3840, 2160, 1.0f, 0.5f, kDefaultBudget, {64, 32},
         {64, 32}},
        // The height before the floor of 16 decides: 50% of 20 x 20 is 10 lines, not 16.
        {"tiny output rounded up to 16 lines", 20, 20, 0.5f, 0.5f, kDefaultBudget, {}, {16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InternalSize internal =
            InternalRenderSize(c.viewportWidth, c.viewportHeight, c.renderScale);
        EXPECT_EQ(PrePassSize(internal, c.preScale, c.budget, c.fixed), c.expected);
    }
}

}  // namespace
}  // namespace orv
