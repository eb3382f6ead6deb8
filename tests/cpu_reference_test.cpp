// Pins the CPU reference itself with hand-worked values, so that a GPU test failing against it
// means the shader is wrong, not the reference.
#include "support/cpu_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace orv {
namespace cpuref {
namespace {

constexpr float kEps = 1e-5f;

void ExpectRgbaNear(Rgba expected, Rgba actual, float tol)
{
    EXPECT_NEAR(expected.r, actual.r, tol);
    EXPECT_NEAR(expected.g, actual.g, tol);
    EXPECT_NEAR(expected.b, actual.b, tol);
    EXPECT_NEAR(expected.a, actual.a, tol);
}

Rgba Premultiplied(float r, float g, float b, float a) { return {r * a, g * a, b * a, a}; }

Rgba Grey(float y, float a = 1.0f) { return Premultiplied(y, y, y, a); }

// ---------------------------------------------------------------------------------------------
// Bilinear sampling

TEST(CpuReferenceSample, MatchesLinearClampToEdge)
{
    // 2 x 2 image with distinct texels: (0,0)=0 (1,0)=1 (0,1)=2 (1,1)=3 in r.
    Image img(2, 2);
    img.Set(0, 0, {0, 0, 0, 1});
    img.Set(1, 0, {1, 0, 0, 1});
    img.Set(0, 1, {2, 0, 0, 1});
    img.Set(1, 1, {3, 0, 0, 1});
    struct Case {
        const char* name;
        float u, v, expected;
    };
    const std::vector<Case> cases = {
        {"texel centre", 0.75f, 0.25f, 1.0f},
        {"between two texels in x", 0.5f, 0.25f, 0.5f},
        {"middle of all four", 0.5f, 0.5f, 1.5f},
        {"quarter step towards the upper row", 0.25f, 0.375f, 0.5f},
        {"left of the picture repeats the edge", -3.0f, 0.25f, 0.0f},
        {"right border repeats the edge", 1.0f, 0.75f, 3.0f},
        {"inside the outer half texel", 0.1f, 0.9f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, img.Sample(c.u, c.v).r, kEps);
    }
}

// ---------------------------------------------------------------------------------------------
// Scalar helpers

TEST(CpuReferenceHelpers, SafePMGuardsOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Rgba in, expected;
    };
    const std::vector<Case> cases = {
        {"colour above alpha is limited to alpha", {0.5f, 0.8f, 0.2f, 0.4f}, {0.4f, 0.4f, 0.2f, 0.4f}},
        {"NaN gives transparent black", {nan, 0.5f, 0.5f, 1.0f}, {0, 0, 0, 0}},
        {"infinity gives transparent black", {0.5f, 0.5f, 0.5f, inf}, {0, 0, 0, 0}},
        {"out of range is clamped", {-1.0f, 2.0f, 0.5f, 3.0f}, {0.0f, 1.0f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRgbaNear(c.expected, SafePM(c.in), 0.0f);
    }
}

TEST(CpuReferenceHelpers, SmoothstepAndLuma)
{
    EXPECT_FLOAT_EQ(0.0f, Smoothstep(0.08f, 0.16f, 0.05f));
    EXPECT_FLOAT_EQ(0.5f, Smoothstep(0.0f, 1.0f, 0.5f));
    EXPECT_FLOAT_EQ(0.15625f, Smoothstep(0.0f, 1.0f, 0.25f));
    EXPECT_FLOAT_EQ(1.0f, Smoothstep(0.08f, 0.16f, 0.2f));
    EXPECT_NEAR(0.299f, Luma(1, 0, 0), kEps);
    EXPECT_NEAR(1.0f, Luma(1, 1, 1), kEps);
}

// ---------------------------------------------------------------------------------------------
// Input stabilisation

TEST(CpuReferenceStabiliseInput, FollowsLargeAndEasesSmallAlphaChanges)
{
    struct Case {
        const char* name;
        Rgba cur, prev;
        float amin, warm;
        Rgba expected;
    };
    const std::vector<Case> cases = {
        {"cold start passes the input through", Grey(0.6f, 0.3f), Grey(0.1f, 0.9f), 0.28f, 0.0f,
         Grey(0.6f, 0.3f)},
        {"flicker of 0.05 moves by amin", Grey(0.5f, 0.95f), Grey(0.5f, 1.0f), 0.28f, 1.0f,
         Grey(0.5f, 1.0f - 0.05f * 0.28f)},
        {"jump from 0 to 1 is taken whole", Grey(0.5f, 1.0f), Grey(0.5f, 0.0f), 0.28f, 1.0f,
         Grey(0.5f, 1.0f)},
        // |0.01 - 0.5| = 0.49 >= 0.45, so k = 1 and alpha is the current 0.01; the colour is the
        // previous straight colour because 0.01 is below the 0.02 trust limit.
        {"near-transparent keeps the previous colour", Premultiplied(0.9f, 0.9f, 0.9f, 0.01f),
         Premultiplied(0.2f, 0.4f, 0.6f, 0.5f), 0.28f, 1.0f, Premultiplied(0.2f, 0.4f, 0.6f, 0.01f)},
        {"transparent over transparent is black", {0, 0, 0, 0}, {0, 0, 0, 0}, 0.28f, 1.0f,
         {0, 0, 0, 0}},
        // |0.7 - 0.9| = 0.2: smoothstep(0.1, 0.45, 0.2) = t^2 (3 - 2t) with t = 2/7.
        {"mid-size change is partly sped up", Grey(0.5f, 0.7f), Grey(0.5f, 0.9f), 0.1f, 1.0f,
         Grey(0.5f, 0.9f - 0.2f * (0.1f + (4.0f / 49.0f) * (3.0f - 4.0f / 7.0f)))},
        // 8-bit storage: a share below one step (0.1 x 4/255) still moves one step, down or up.
        {"a small drop moves one 8-bit step", Grey(0.5f, 251.0f / 255.0f), Grey(0.5f, 1.0f),
         0.1f, 1.0f, Grey(0.5f, 254.0f / 255.0f)},
        {"a small rise moves one 8-bit step", Grey(0.5f, 24.0f / 255.0f),
         Grey(0.5f, 20.0f / 255.0f), 0.1f, 1.0f, Grey(0.5f, 21.0f / 255.0f)},
        {"a gap below one step is closed, not passed", Grey(0.5f, 0.999f), Grey(0.5f, 1.0f),
         0.1f, 1.0f, Grey(0.5f, 0.999f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image out = StabiliseInput(Image(3, 2, c.cur), Image(3, 2, c.prev), c.amin, c.warm);
        ExpectRgbaNear(c.expected, out.Texel(1, 1), 1e-5f);
    }
}

TEST(CpuReferenceStabiliseInput, OutputTakesThePreviousSideSize)
{
    const Image out = StabiliseInput(Image(8, 8, Grey(1.0f)), Image(4, 2), 1.0f, 1.0f);
    EXPECT_EQ(4, out.w);
    EXPECT_EQ(2, out.h);
}

// ---------------------------------------------------------------------------------------------
// Mask pass

TEST(CpuReferenceMask, UniformInputs)
{
    struct Case {
        const char* name;
        Rgba pixel;
        float mode, key;
        float mask, lumaTimesAlpha;
    };
    const std::vector<Case> cases = {
        {"opaque pixel, alpha mode", Grey(0.4f), 0, 0.12f, 1.0f, 0.4f},
        {"half alpha, alpha mode", Grey(0.5f, 0.5f), 0, 0.12f, 0.5f, 0.25f},
        {"transparent pixel contributes no luma", {0, 0, 0, 0}, 0, 0.12f, 0.0f, 0.0f},
        {"full frame is 1 over transparency", {0, 0, 0, 0}, 2, 0.12f, 1.0f, 0.0f},
        {"luma key: 0.08 is out", Grey(0.08f), 1, 0.12f, 0.0f, 0.08f},
        {"luma key: 0.05 is out", Grey(0.05f), 1, 0.12f, 0.0f, 0.05f},
        {"luma key: 0.16 is in", Grey(0.16f), 1, 0.12f, 1.0f, 0.16f},
        {"luma key: 0.12 is half", Grey(0.12f), 1, 0.12f, 0.5f, 0.12f},
        {"luma key: 0.10 follows the smoothstep", Grey(0.10f), 1, 0.12f, 0.15625f, 0.10f},
        // The key compares straight luminance: premultiplied this pixel would read 0.08.
        {"luma key uses straight colour", Grey(0.16f, 0.5f), 1, 0.12f, 1.0f, 0.08f},
        // A key below 0.04 puts black on the ramp: only the alpha gate keeps transparency out.
        {"low key: opaque black is on the ramp", Grey(0.0f), 1, 0.02f, 0.15625f, 0.0f},
        {"low key: transparent stays out", {0, 0, 0, 0}, 1, 0.02f, 0.0f, 0.0f},
        {"near-transparent colour is black", Premultiplied(1, 1, 1, 5e-5f), 1, 0.12f, 0.0f, 0.0f},
        // The mode is rounded, not truncated: each pixel gives a different mask in either mode.
        {"mode 1.6 rounds to full", Grey(0.05f, 0.25f), 1.6f, 0.12f, 1.0f, 0.0125f},
        {"mode 0.6 rounds to luma key", Grey(0.5f, 0.25f), 0.6f, 0.12f, 1.0f, 0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image field = MaskPass(Image(6, 4, c.pixel), 1.0f, 1.0f, 3, 2, c.mode, c.key);
        for (int y = 0; y < field.h; ++y) {
            for (int x = 0; x < field.w; ++x) {
                const Rgba t = field.Texel(x, y);
                EXPECT_NEAR(c.mask, t.r, 1e-5f);
                EXPECT_EQ(0.0f, t.g);
                EXPECT_EQ(0.0f, t.b);
                EXPECT_NEAR(c.lumaTimesAlpha, t.a, 1e-5f);
            }
        }
    }
}

TEST(CpuReferenceMask, AveragesATwoByTwoSupersample)
{
    // A 4 x 2 input onto a 2 x 1 field: the four taps of each field texel land exactly on the
    // centres of one 2 x 2 block of input texels.
    Image input(4, 2, Grey(0.0f, 0.0f));
    input.Set(1, 0, Grey(1.0f));
    input.Set(0, 1, Grey(1.0f));
    input.Set(1, 1, Grey(0.5f));
    input.Set(3, 1, Grey(0.2f, 0.5f));
    const Image field = MaskPass(input, 1.0f, 1.0f, 2, 1, 0.0f, 0.12f);
    ExpectRgbaNear({0.75f, 0, 0, (1.0f + 1.0f + 0.5f) / 4.0f}, field.Texel(0, 0), 1e-6f);
    ExpectRgbaNear({0.125f, 0, 0, 0.1f / 4.0f}, field.Texel(1, 0), 1e-6f);
}

TEST(CpuReferenceMask, ReadsOnlyThePictureInsideALargerTexture)
{
    // The picture is the lower-left 2 x 2 of a 4 x 4 texture; the rest is bright junk that must
    // not leak in. One field texel covers the whole picture.
    Image input(4, 4, Grey(1.0f));
    input.Set(0, 0, Grey(0.0f, 0.0f));
    input.Set(1, 0, Grey(0.0f, 0.0f));
    input.Set(0, 1, Grey(0.2f));
    input.Set(1, 1, Grey(0.2f));
    const Image field = MaskPass(input, 0.5f, 0.5f, 1, 1, 0.0f, 0.12f);
    ExpectRgbaNear({0.5f, 0, 0, 0.1f}, field.Texel(0, 0), 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Field blur

TEST(CpuReferenceBlur, ConstantFieldStaysConstant)
{
    const Rgba value{0.7f, 0.3f, 0.6f, 0.4f};
    for (BlurAxis axis : {BlurAxis::Horizontal, BlurAxis::Vertical}) {
        SCOPED_TRACE(axis == BlurAxis::Horizontal ? "horizontal" : "vertical");
        const Image out = FieldBlur(Image(9, 7, value), axis);
        // Horizontal blurs r into g and b; vertical continues from g and b.
        const Rgba expected = axis == BlurAxis::Horizontal ? Rgba{0.7f, 0.7f, 0.7f, 0.4f} : value;
        for (int y = 0; y < out.h; ++y) {
            for (int x = 0; x < out.w; ++x) {
                ExpectRgbaNear(expected, out.Texel(x, y), 1e-6f);
            }
        }
    }
}

TEST(CpuReferenceBlur, ImpulseGivesTheKernelWeights)
{
    // One r = 1 texel in the middle of a wide strip; its horizontal blur is the normalised kernel.
    Image src(61, 1);
    src.Set(30, 0, {1, 0, 0, 0});
    const Image out = FieldBlur(src, BlurAxis::Horizontal);
    float smallW = 0.0f;
    for (int i = -4; i <= 4; ++i) smallW += std::exp(-i * i / 8.0f);
    float largeW = 0.0f;
    for (int i = -7; i <= 7; ++i) largeW += std::exp(-i * i / 32.0f);
    EXPECT_NEAR(1.0f / smallW, out.Texel(30, 0).g, 1e-6f);
    EXPECT_NEAR(std::exp(-0.5f) / smallW, out.Texel(32, 0).g, 1e-6f);
    EXPECT_NEAR(0.0f, out.Texel(35, 0).g, 1e-6f);
    // The large kernel only sees the impulse from texels a multiple of 3 away.
    EXPECT_NEAR(std::exp(-4.0f / 32.0f) / largeW, out.Texel(36, 0).b, 1e-6f);
    EXPECT_NEAR(0.0f, out.Texel(31, 0).b, 1e-6f);
    EXPECT_NEAR(1.0f, out.Texel(30, 0).r, 0.0f);
}

TEST(CpuReferenceBlur, EdgeRepeatsTheBorderTexel)
{
    // Mask on the 10 leftmost of 40 columns: at the border the small blur only sees mask.
    Image src(40, 1);
    for (int x = 0; x < 10; ++x) src.Set(x, 0, {1, 0, 0, 0});
    const Image out = FieldBlur(src, BlurAxis::Horizontal);
    EXPECT_NEAR(1.0f, out.Texel(0, 0).g, 1e-6f);
    EXPECT_LT(out.Texel(9, 0).g, 0.9f);
}

// ---------------------------------------------------------------------------------------------
// Field stabilisation

TEST(CpuReferenceStabiliseField, SmoothsEachChannelOnItsOwn)
{
    const Rgba cur{1.0f, 0.5f, 0.2f, 0.0f};
    const Rgba prev{0.96f, 0.5f, 0.9f, 0.2f};
    // r: 0.04 below the 0.06 ramp start -> amin. b: 0.7 is past 0.35 -> whole.
    // a: 0.2 -> smoothstep(0.06, 0.35, 0.2) with t = 0.14 / 0.29.
    const float t = 0.14f / 0.29f;
    const float ka = 0.25f + t * t * (3.0f - 2.0f * t);
    const Rgba warmExpected{0.96f + 0.04f * 0.25f, 0.5f, 0.2f, 0.2f - 0.2f * ka};
    ExpectRgbaNear(warmExpected, StabiliseField(Image(2, 2, cur), Image(2, 2, prev), 0.25f, 1.0f).Texel(0, 0),
                   1e-5f);
    ExpectRgbaNear(cur, StabiliseField(Image(2, 2, cur), Image(2, 2, prev), 0.25f, 0.0f).Texel(0, 0), 0.0f);
    ExpectRgbaNear(cur, StabiliseField(Image(2, 2, cur), Image(2, 2, prev), 1.0f, 1.0f).Texel(0, 0), 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Motion field

TEST(CpuReferenceMotion, RawMotionAndTrail)
{
    // thr at sensitivity 0.6 is 0.0632, ramp to 0.178; at sensitivity 1 it is 0.012 to 0.05.
    struct Case {
        const char* name;
        Rgba input, prev;
        float sens, decay, warm;
        Rgba expected;
    };
    const std::vector<Case> cases = {
        {"still picture: trail decays", Grey(0.5f), {0.5f, 0.3f, 0.5f, 1.0f}, 0.6f, 0.9f, 1.0f,
         {0.45f, 0.0f, 0.5f, 1.0f}},
        {"large change counts fully", Grey(0.5f), {0.2f, 0.0f, 0.0f, 1.0f}, 0.6f, 0.9f, 1.0f,
         {1.0f, 1.0f, 0.5f, 1.0f}},
        {"change in the middle of the ramp", Grey(0.531f), {0.0f, 0.0f, 0.5f, 1.0f}, 1.0f, 0.9f, 1.0f,
         {0.5f, 0.5f, 0.531f, 1.0f}},
        {"warm-up records the luma without motion", Grey(0.5f), {0.0f, 0.0f, 0.0f, 1.0f}, 0.6f, 0.9f,
         0.0f, {0.0f, 0.0f, 0.5f, 1.0f}},
        {"transparent input counts as black", {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.6f, 0.9f, 1.0f,
         {0.0f, 0.0f, 0.0f, 1.0f}},
        {"luma is taken from the premultiplied colour", Grey(0.8f, 0.5f), {0.0f, 0.0f, 0.4f, 1.0f},
         0.6f, 0.9f, 1.0f, {0.0f, 0.0f, 0.4f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image out = MotionField(Image(8, 4, c.input), Image(4, 2, c.prev), 1.0f, 1.0f, c.sens,
                                      c.decay, c.warm);
        ASSERT_EQ(4, out.w);
        ExpectRgbaNear(c.expected, out.Texel(2, 1), 1e-4f);
    }
}

TEST(CpuReferenceMotion, TrailSpreadsToNeighbours)
{
    // One texel of trail 1 in a still picture: its neighbour gets half of a quarter of it.
    Image prev(5, 5, {0, 0, 0, 1});
    prev.Set(2, 2, {1, 0, 0, 1});
    const Image out = MotionField(Image(5, 5, {0, 0, 0, 0}), prev, 1.0f, 1.0f, 0.6f, 1.0f, 1.0f);
    EXPECT_NEAR(0.5f, out.Texel(2, 2).r, 1e-6f);
    EXPECT_NEAR(0.125f, out.Texel(3, 2).r, 1e-6f);
    EXPECT_NEAR(0.125f, out.Texel(2, 1).r, 1e-6f);
    EXPECT_NEAR(0.0f, out.Texel(3, 3).r, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Reveal

TEST(CpuReferenceReveal, CountsChangedNeighbours)
{
    const Image prev(9, 9, Grey(0.2f));
    const Image hist(9, 9, {0, 0, 0, 1});

    {
        SCOPED_TRACE("a single changed pixel never reveals");
        Image cur = prev;
        cur.Set(4, 4, Grey(1.0f));
        const Image out = Reveal(cur, prev, hist, 0.074f, 0.9f, 1.0f);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 9; ++x) EXPECT_EQ(0.0f, out.Texel(x, y).g);
        }
    }
    {
        SCOPED_TRACE("a 3 x 3 block");
        Image cur = prev;
        for (int y = 3; y <= 5; ++y) {
            for (int x = 3; x <= 5; ++x) cur.Set(x, y, Grey(1.0f));
        }
        const Image out = Reveal(cur, prev, hist, 0.074f, 0.9f, 1.0f);
        EXPECT_EQ(1.0f, out.Texel(4, 4).g);  // n = 9
        EXPECT_EQ(1.0f, out.Texel(4, 4).r);
        EXPECT_EQ(1.0f, out.Texel(3, 4).g);  // n = 6
        // n = 3: smoothstep(2.5, 5, 3) with t = 0.2 is 0.04 * 2.6.
        EXPECT_NEAR(0.104f, out.Texel(6, 4).g, 1e-5f);
        EXPECT_EQ(0.0f, out.Texel(3, 2).g);  // n = 2
        EXPECT_EQ(0.0f, out.Texel(2, 2).g);  // n = 1, diagonal corner
        const Image cold = Reveal(cur, prev, hist, 0.074f, 0.9f, 0.0f);
        EXPECT_EQ(0.0f, cold.Texel(4, 4).g);
    }
    {
        SCOPED_TRACE("alpha changes count at 0.8");
        Image cur(9, 9, Grey(0.2f, 0.9f));  // luma 0.18 vs 0.2 and alpha 0.1 -> max(0.02, 0.08)
        EXPECT_EQ(1.0f, Reveal(cur, prev, hist, 0.08f, 0.9f, 1.0f).Texel(4, 4).g);
        EXPECT_EQ(0.0f, Reveal(cur, prev, hist, 0.081f, 0.9f, 1.0f).Texel(4, 4).g);
    }
}

TEST(CpuReferenceReveal, TrailBlursAndDecays)
{
    Image hist(9, 9, {0, 0, 0, 1});
    hist.Set(4, 4, {1, 0, 0, 1});
    const Image stillBig(9, 9, Grey(0.3f));
    const Image out = Reveal(stillBig, stillBig, hist, 0.074f, 0.8f, 1.0f);
    EXPECT_NEAR(0.5f * 0.8f, out.Texel(4, 4).r, 1e-6f);
    EXPECT_NEAR(0.125f * 0.8f, out.Texel(6, 4).r, 1e-6f);
    EXPECT_NEAR(0.0f, out.Texel(5, 4).r, 1e-6f);
    EXPECT_EQ(0.0f, out.Texel(4, 4).b);
    EXPECT_EQ(1.0f, out.Texel(4, 4).a);
}

TEST(CpuReferenceReveal, TrailFallsAtLeastOne8BitStepPerFrame)
{
    // A plateau of level k: the decay alone would lose (1 - decay) x k.
    struct Case {
        const char* name;
        float level, decay, expected;
    };
    const Case cases[] = {
        {"a large decay is kept", 0.5f, 0.8f, 0.4f},
        {"0.99 of level 50 loses one step, not half of one", 50.0f / 255.0f, 0.99f,
         49.0f / 255.0f},
        {"below one step it ends at 0", 0.5f / 255.0f, 0.99f, 0.0f},
    };
    const Image still(9, 9, Grey(0.3f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image hist(9, 9, {c.level, 0, 0, 1});
        EXPECT_NEAR(c.expected, Reveal(still, still, hist, 0.074f, c.decay, 1.0f).Texel(4, 4).r,
                    1e-6f);
    }
}

// ---------------------------------------------------------------------------------------------
// Physics

TEST(CpuReferencePhysics, SpringAndWarmUp)
{
    const float dt = 1.0f / 60.0f;
    const Image field(16, 16, {0, 0.0f, 0, 0.0f});
    struct Case {
        const char* name;
        Rgba phys;
        float warm, inertia;
        Rgba spring, physics;  // expected texel of each output
    };
    // Displaced spring at rest: sv = -101 * 0.05 * dt, D = 0.05 + sv * dt.
    const float sv1 = -101.0f * 0.05f * dt;
    // Fast body in empty space: vel = 4 exp(-4 dt), acceleration clamps at -6, drive
    // -(-6) * 3 * inertia.
    const float vel2 = 4.0f * std::exp(-4.0f * dt);
    const float sv2 = 18.0f * 0.5f * dt;
    const std::vector<Case> cases = {
        {"rest stays at rest", {0, 0, 0, 0}, 1.0f, 1.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"displaced spring pulls back", {0, 0, 0.05f, 0.0f}, 1.0f, 1.0f, {sv1, 0, 0, 0},
         {0, 0, 0.05f + sv1 * dt, 0}},
        {"acceleration is clamped", {4.0f, 0, 0, 0}, 1.0f, 0.5f, {sv2, 0, 0, 0},
         {vel2, 0, sv2 * dt, 0}},
        {"warm-up writes zero motion", {4.0f, 0, 0.05f, 0}, 0.0f, 1.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const PhysicsOutput out = Physics(field, Image(16, 16, cs.phys), Image(16, 16), dt, cs.warm,
                                          cs.inertia);
        ExpectRgbaNear(cs.spring, out.springState.Texel(8, 8), 1e-5f);
        ExpectRgbaNear(cs.physics, out.physicsField.Texel(8, 8), 1e-5f);
    }
}

TEST(CpuReferencePhysics, SpringStateRecordsTheSignal)
{
    const PhysicsOutput out = Physics(Image(8, 8, {0.9f, 0.6f, 0.3f, 0.25f}), Image(8, 8),
                                      Image(8, 8), 1.0f / 60.0f, 0.0f, 1.0f);
    EXPECT_NEAR(0.6f, out.springState.Texel(3, 3).b, 1e-6f);
    EXPECT_NEAR(0.25f, out.springState.Texel(3, 3).a, 1e-6f);
}

TEST(CpuReferencePhysics, FlowFollowsAMovingRamp)
{
    // The soft mask is a steep ramp along x (slope 8 per uv) moving right by 0.005 uv in one
    // frame: the true speed is 0.3 uv/s. With only x structure the regularised solution is
    // v Sxx / (1.02 Sxx + 0.001); the structure gate is open (trace about 390) and with no
    // history the body velocity is 0.6 of the measurement.
    const int n = 128;
    const float dt = 1.0f / 60.0f;
    const float shift = 0.005f;
    const float slope = 8.0f;
    Image field(n, 8);
    Image physV(n, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < n; ++x) {
            const float u = (x + 0.5f) / n;
            field.Set(x, y, {0, 0.5f + slope * (u - shift - 0.5f), 0, 0});
            physV.Set(x, y, {0, 0, 0.5f + slope * (u - 0.5f), 0});
        }
    }
    const PhysicsOutput out = Physics(field, Image(n, 8), physV, dt, 1.0f, 1.0f);

    float weights = 0.0f;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) weights += std::exp(-(i * i + j * j) * 0.25f);
    }
    const float sxx = (0.75f * slope) * (0.75f * slope) * weights;
    const float vn = (shift / dt) * sxx / (1.02f * sxx + 0.001f);
    const Rgba v = out.physicsField.Texel(n / 2, 4);
    EXPECT_NEAR(0.6f * vn, v.r, 1e-3f);
    EXPECT_NEAR(0.0f, v.g, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Inertia field

TEST(CpuReferenceInertia, WeightedMeanOfTheDisplacement)
{
    const Image out = InertiaField(Image(12, 8, {0.5f, 0.5f, 0.03f, -0.02f}), 0.5625f);
    ExpectRgbaNear({0.03f, -0.02f, 0.0f, 1.0f}, out.Texel(5, 3), 1e-6f);

    // A displacement only at the far right: a texel at the left edge, far beyond the 0.04 disc,
    // sees none of it; at the right edge the taps past the picture read its border.
    Image phys(100, 1);
    for (int x = 90; x < 100; ++x) phys.Set(x, 0, {0, 0, 0.05f, 0.05f});
    const Image edge = InertiaField(phys, 1.0f);
    EXPECT_NEAR(0.0f, edge.Texel(0, 0).r, 1e-6f);
    EXPECT_NEAR(0.05f, edge.Texel(99, 0).r, 1e-6f);
}

// ---------------------------------------------------------------------------------------------
// Radial blur effect

TEST(CpuReferenceRadialBlur, NeutralSettingsReturnTheInput)
{
    // A small picture with varied colour and coverage inside a larger texture.
    Image input(8, 8, Grey(1.0f));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            input.Set(x, y, Premultiplied(0.1f * x, 0.2f * y, 0.5f, 0.25f + 0.12f * x));
        }
    }
    TidewashParams neutral;
    neutral.amount = 0.0f;
    neutral.glow = 0.0f;
    neutral.warm = 0.0f;
    TidewashParams mixedOut;
    mixedOut.amount = 1.0f;
    mixedOut.glow = 1.0f;
    mixedOut.warm = 1.0f;
    mixedOut.centerX = 0.1f;
    mixedOut.mix = 0.0f;
    for (const TidewashParams& p : {neutral, mixedOut}) {
        SCOPED_TRACE(p.mix == 0.0f ? "mix 0" : "amount 0");
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                const Rgba out = RadialBlurPixel(input, 0.75f, 0.5f, (x + 0.5f) / 6.0f, (y + 0.5f) / 4.0f, p);
                ExpectRgbaNear(input.Texel(x, y), out, 1e-6f);
            }
        }
    }
}

TEST(CpuReferenceRadialBlur, TintAndGlowOnAFlatPicture)
{
    // Flat opaque grey: the blur changes nothing, so only tint and glow act. Warm 1 mixes 0.6 of
    // the way to (1.25, 0.9, 0.6), i.e. a factor (1.15, 0.94, 0.76); glow adds luma^2 * glow / 2.
    struct Case {
        const char* name;
        float grey, warm, glow;
        Rgba expected;
    };
    const std::vector<Case> cases = {
        {"warm only", 0.5f, 1.0f, 0.0f, {0.575f, 0.47f, 0.38f, 1.0f}},
        {"glow only", 0.5f, 0.0f, 1.0f, {0.625f, 0.625f, 0.625f, 1.0f}},
        {"both, clamped to white", 0.8f, 1.0f, 1.0f, {1.0f, 1.0f, 0.608f + 0.32f, 1.0f}},
        {"half warm", 0.5f, 0.5f, 0.0f, {0.5f * 1.075f, 0.5f * 0.97f, 0.5f * 0.88f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TidewashParams p;
        p.amount = 1.0f;
        p.warm = c.warm;
        p.glow = c.glow;
        ExpectRgbaNear(c.expected, RadialBlurPixel(Image(6, 6, Grey(c.grey)), 1.0f, 1.0f, 0.3f, 0.7f, p),
                       1e-5f);
    }
}

TEST(CpuReferenceRadialBlur, SamplesSpreadTowardsTheCentre)
{
    // A horizontal ramp whose value is linear in u over the pixels used: the mean of the 20
    // samples is the value at c + d (1 - 0.15 Amount), the mean of the factors 1 - 0.3 A i / 19.
    const int n = 64;
    Image input(n, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < n; ++x) input.Set(x, y, Grey((x + 0.5f) / n));
    }
    TidewashParams p;
    p.warm = 0.0f;
    p.glow = 0.0f;
    struct Case {
        float amount, u;
    };
    for (const Case& c : std::vector<Case>{{1.0f, 0.9f}, {0.5f, 0.2f}, {1.0f, 0.5f}}) {
        SCOPED_TRACE(c.u);
        p.amount = c.amount;
        const float expected = 0.5f + (c.u - 0.5f) * (1.0f - 0.15f * c.amount);
        const Rgba out = RadialBlurPixel(input, 1.0f, 1.0f, c.u, 0.5f, p);
        ExpectRgbaNear({expected, expected, expected, 1.0f}, out, 1e-5f);
    }
}

TEST(CpuReferenceRadialBlur, TransparentNeighbourhoodIsTransparentBlack)
{
    TidewashParams p;
    p.glow = 1.0f;
    ExpectRgbaNear({0, 0, 0, 0}, RadialBlurPixel(Image(4, 4), 1.0f, 1.0f, 0.2f, 0.8f, p), 0.0f);
}

TEST(CpuReferenceRadialBlur, TransparentPartsWeighNothingInTheColour)
{
    // Left half red and opaque, right half transparent; a pixel on the right blurred towards a
    // centre on the left picks up red coverage but stays pure red in its straight colour.
    Image input(40, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 20; ++x) input.Set(x, y, {1, 0, 0, 1});
    }
    TidewashParams p;
    p.amount = 1.0f;
    p.warm = 0.0f;
    p.glow = 0.0f;
    p.centerX = 0.0f;
    const Rgba out = RadialBlurPixel(input, 1.0f, 1.0f, 0.55f, 0.5f, p);
    ASSERT_GT(out.a, 0.0f);
    ASSERT_LT(out.a, 1.0f);
    EXPECT_NEAR(out.a, out.r, 1e-6f);
    EXPECT_EQ(0.0f, out.g);
    EXPECT_EQ(0.0f, out.b);
}

}  // namespace
}  // namespace cpuref
}  // namespace orv
