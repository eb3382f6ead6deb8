// The mask field (MaskFieldUnit): mask, blur and field stabilisation passes against the CPU
// reference, driven in-process like a host (support/temporal_rig.h).
#include "support/temporal_rig.h"

// ---- Mask field -----------------------------------------------------------------------------

namespace {

// A mask field value is stored four times in half float (scratch A, scratch B, scratch A, the
// stabilised pair); each store of a value below 1 may lose up to one step of 2^-11 when the
// rasteriser truncates instead of rounding, so 4 x 2^-11 = 2e-3 bounds the chain.
constexpr float kHalfChain = 2e-3f;

// A horizontal colour ramp: opaque, with a luminance that changes slowly enough across a pixel
// that bilinear taps at quarter texels stay within the tolerance of the reference.
ImageRGBA8 OpaqueRamp() {
    return Picture8([](int x, int y) {
        const double t = x / double(kW - 1);
        return std::array<std::uint8_t, 4>{Byte(t), Byte(0.3 + 0.4 * y / double(kH - 1)),
                                           Byte(1.0 - t), 255};
    });
}

}  // namespace

TEST_F(TemporalTest, OpaqueInputGivesFullMaskAndItsLuminance) {
    // Alpha mode, Scope "Person", the default Edge Smooth: the stabilisation stage runs and
    // three still frames let the field stabilisation settle on the same picture.
    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(rig.instance.Set("Scope", 1.0f));
    ASSERT_TRUE(rig.instance.Set("Mask_Source", 0.0f));
    const ImageRGBA8 picture = OpaqueRamp();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.Show(picture));

    const ImageRGBA32F field = MaskField(rig.Fx());
    ASSERT_EQ(field.width, kW);
    ASSERT_EQ(field.height, kH);
    const cpuref::Image mask =
        cpuref::MaskPass(ToReference(picture), 1.0f, 1.0f, kW, kH, 0.0f, 0.12f);
    float worstMask = 0.0f;
    float worstLuma = 0.0f;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float* f = field.At(x, y);
            for (int c = 0; c < 3; ++c) worstMask = std::max(worstMask, std::fabs(f[c] - 1.0f));
            worstLuma = std::max(worstLuma, std::fabs(f[3] - mask.Texel(x, y).a));
        }
    }
    Note(Fmt("opaque input: max |mask - 1| = %.2g over r, g, b; max luma error %.2g", worstMask,
             worstLuma));
    // 1 is exact in half float and every blur of a constant 1 is 1; only the smoothing's mix
    // could round, and only in the last bit.
    EXPECT_LE(worstMask, 1e-3f);
    EXPECT_LE(worstLuma, kHalfChain);
}

TEST_F(TemporalTest, FullFrameMasksTransparentPixelsButNotTheirLuminance) {
    // Left half transparent with colour left under the zero alpha (a careless host), right
    // half opaque grey. The luminance channel must ignore colour under zero alpha in both
    // scopes; the mask is 1 there only in "Full Frame".
    const ImageRGBA8 picture = Picture8([](int x, int) {
        return x < kW / 2 ? std::array<std::uint8_t, 4>{200, 180, 160, 0}
                          : std::array<std::uint8_t, 4>{128, 128, 128, 255};
    });
    struct Case {
        const char* name;
        float scope;
        float maskOverTransparent;
    };
    const Case cases[] = {
        {"Full Frame", 0.0f, 1.0f},
        {"Person, alpha", 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_RIG(rig);
        ASSERT_TRUE(rig.instance.Set("Scope", c.scope));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.Show(picture));
        const ImageRGBA32F field = MaskField(rig.Fx());
        // Centres of the halves are 120 texels from the boundary, beyond the large blur's
        // reach (21 texels each way), so every channel there is the half's own value.
        const float grey = 128.0f / 255.0f;
        for (int y = 0; y < kH; ++y) {
            const float* t = field.At(kW / 4, y);
            const float* o = field.At(3 * kW / 4, y);
            ASSERT_NEAR(t[0], c.maskOverTransparent, 1e-3f) << "transparent mask, row " << y;
            ASSERT_NEAR(t[1], c.maskOverTransparent, 1e-3f) << "transparent soft mask, row " << y;
            ASSERT_NEAR(t[2], c.maskOverTransparent, 1e-3f) << "transparent wide mask, row " << y;
            ASSERT_EQ(t[3], 0.0f) << "transparent luminance, row " << y;
            ASSERT_NEAR(o[0], 1.0f, 1e-3f) << "opaque mask, row " << y;
            ASSERT_NEAR(o[3], grey, kHalfChain) << "opaque luminance, row " << y;
        }
        if (c.scope < 0.5f) {
            // "Full Frame" writes 1.0 exactly, and r is never blurred.
            EXPECT_EQ(MaxAbs(field, 0), 1.0f);
            float lowest = 1.0f;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) lowest = std::min(lowest, field.At(x, y)[0]);
            }
            EXPECT_EQ(lowest, 1.0f) << "the mask is below 1 somewhere in Full Frame";
        }
    }
}

TEST_F(TemporalTest, LumaKeyFollowsTheThresholdRamp) {
    // Bands 40 texels wide: the mask (r) is not blurred and the small blur (g) reaches 4
    // texels, so at a band's centre both are the band's own key value. Edge Smooth 0 keeps the
    // stabilisation stage off, so the mask reads the float host texture without 8-bit
    // rounding, and the field takes every frame whole.
    struct Band {
        const char* name;
        float r, g, b;  // straight colour
        float alpha;
        float expectedMask;
    };
    const float ss10 = cpuref::Smoothstep(0.08f, 0.16f, 0.10f);
    const float ss14 = cpuref::Smoothstep(0.08f, 0.16f, 0.14f);
    const float colouredLuma = 0.2f * 0.299f + 0.05f * 0.587f + 0.3f * 0.114f;
    const Band bands[12] = {
        {"black", 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {"luma 0.06", 0.06f, 0.06f, 0.06f, 1.0f, 0.0f},
        {"luma 0.08, lower edge", 0.08f, 0.08f, 0.08f, 1.0f, 0.0f},
        {"luma 0.10", 0.10f, 0.10f, 0.10f, 1.0f, ss10},
        {"luma 0.12, the key", 0.12f, 0.12f, 0.12f, 1.0f, 0.5f},
        {"luma 0.14", 0.14f, 0.14f, 0.14f, 1.0f, ss14},
        {"luma 0.16, upper edge", 0.16f, 0.16f, 0.16f, 1.0f, 1.0f},
        {"luma 0.5", 0.5f, 0.5f, 0.5f, 1.0f, 1.0f},
        {"coloured, weights 0.299 0.587 0.114", 0.2f, 0.05f, 0.3f, 1.0f,
         cpuref::Smoothstep(0.08f, 0.16f, colouredLuma)},
        {"half alpha keys on straight luma 0.14", 0.14f, 0.14f, 0.14f, 0.5f, ss14},
        {"bright below alpha 1e-4", 1.0f, 1.0f, 1.0f, 5e-5f, 0.0f},
        {"transparent", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    constexpr int kBand = kW / 12;
    ImageRGBA32F picture(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Band& b = bands[x / kBand];
            float* p = picture.At(x, y);
            p[0] = b.r * b.alpha;
            p[1] = b.g * b.alpha;
            p[2] = b.b * b.alpha;
            p[3] = b.alpha;
        }
    }

    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(rig.instance.Set("Scope", 1.0f));
    ASSERT_TRUE(rig.instance.Set("Mask_Source", 1.0f));
    ASSERT_TRUE(rig.instance.Set("Luma_Key", 0.12f));
    ASSERT_TRUE(rig.instance.Set("Edge_Smooth", 0.0f));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(rig.Show(picture));
    const ImageRGBA32F field = MaskField(rig.Fx());

    for (int i = 0; i < 12; ++i) {
        const Band& b = bands[i];
        SCOPED_TRACE(b.name);
        const float luma = b.alpha > 1e-4f ? b.r * 0.299f + b.g * 0.587f + b.b * 0.114f : 0.0f;
        const float* f = field.At(i * kBand + kBand / 2, kH / 2);
        EXPECT_NEAR(f[0], b.expectedMask, kHalfChain) << "mask";
        EXPECT_NEAR(f[1], b.expectedMask, kHalfChain) << "soft mask";
        EXPECT_NEAR(f[3], luma * b.alpha, kHalfChain) << "luminance x alpha";
    }

    // With a key below 0.04 the ramp starts below luminance 0, so black keys in partly; only
    // the alpha test keeps a transparent pixel (luminance 0 too) out of the mask.
    ASSERT_TRUE(rig.instance.Set("Luma_Key", 0.02f));
    ASSERT_TRUE(rig.Show(picture));
    const ImageRGBA32F lowKey = MaskField(rig.Fx());
    const float blackKeyed = cpuref::Smoothstep(-0.02f, 0.06f, 0.0f);
    EXPECT_NEAR(lowKey.At(kBand / 2, kH / 2)[0], blackKeyed, kHalfChain)
        << "opaque black, key 0.02";
    EXPECT_EQ(lowKey.At(10 * kBand + kBand / 2, kH / 2)[0], 0.0f) << "alpha 5e-5, key 0.02";
    EXPECT_EQ(lowKey.At(11 * kBand + kBand / 2, kH / 2)[0], 0.0f) << "transparent, key 0.02";

    // The whole field, band edges and the two blurs included, against the CPU passes.
    const cpuref::Image mask =
        cpuref::MaskPass(ToReference(picture), 1.0f, 1.0f, kW, kH, 1.0f, 0.12f);
    const cpuref::Image blurred = cpuref::FieldBlur(
        cpuref::FieldBlur(mask, cpuref::BlurAxis::Horizontal), cpuref::BlurAxis::Vertical);
    const float worst = MaxDifference(field, blurred);
    Note(Fmt("luma key field vs CPU mask + blurs: max difference %.2g", worst));
    EXPECT_LE(worst, kHalfChain);
}
