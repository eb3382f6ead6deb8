// The framework's temporal passes, driven in-process the way a host drives the plugin: set time,
// beat info and parameters, then process one frame into a host framebuffer. Each test plays a
// short synthetic clip and reads the framework's buffers back through FXBaseProbe
// (support/temporal_rig.h).
//
// Sections: mask field; input stabilisation; motion field; motion reveal; physics and generic
// inertia; frame dt and bar clock.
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

// ---- Input stabilisation --------------------------------------------------------------------

TEST_F(TemporalTest, InputAlphaIsSmoothedByTheKeyFormula) {
    // A uniform picture whose alpha changes from frame to frame; Scope "Person" with Edge
    // Smooth 0.8, so keep = 0.72^(60 dt) and amin = 1 - keep. The alpha of a frame is
    //   unsmoothed during the two warm-up frames,
    //   else mix(previous, current, k) with k = clamp(amin + smoothstep(0.1, 0.45, |change|)),
    // and the colour is the straight colour of the current pixel (of the previous output when
    // the current alpha is 0.02 or less) times that alpha.
    struct Step {
        const char* name;
        double dt;           // host time since the previous frame
        std::uint8_t alpha;  // input alpha byte
        bool orange;         // straight colour (0.8, 0.5, 0.2), else green (0, 1, 0)
        bool warm;           // whether the pass blends with history
        double amin;         // 1 - 0.72^(60 x frame dt of the previous frame)
    };
    const double amin60 = 1.0 - 0.72;
    const double amin30 = 1.0 - 0.72 * 0.72;
    const Step steps[] = {
        {"first frame is unsmoothed", kStep60, 128, true, false, amin60},
        {"second frame is unsmoothed", kStep60, 140, true, false, amin60},
        {"steady", kStep60, 140, true, true, amin60},
        {"flicker of 0.05 is eased in by amin", kStep60, 153, true, true, amin60},
        {"the held flicker keeps closing the gap", kStep60, 153, true, true, amin60},
        {"a drop to transparent is followed at once", kStep60, 0, true, true, amin60},
        {"a jump of 1 is followed at once", kStep60, 255, true, true, amin60},
        // The keep of a frame uses the frame dt measured on the frame before it, so the first
        // 30 fps frame still smooths with the 60 fps amin.
        {"first 30 fps frame", kStep30, 255, true, true, amin60},
        {"flicker at 30 fps is eased in by 1 - 0.72^2", kStep30, 242, true, true, amin30},
        {"near transparent keeps the previous colour", kStep30, 3, false, true, amin30},
    };

    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(rig.instance.Set("Scope", 1.0f));
    ASSERT_TRUE(rig.instance.Set("Edge_Smooth", 0.8f));
    double prev[4] = {0, 0, 0, 0};  // previous output, 0..1
    std::string trace;              // input alpha byte -> stabilised alpha byte
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const double straightIn[3] = {s.orange ? 0.8 : 0.0, s.orange ? 0.5 : 1.0,
                                      s.orange ? 0.2 : 0.0};
        const double a = s.alpha / 255.0;
        const std::uint8_t rgb[3] = {Byte(straightIn[0] * a), Byte(straightIn[1] * a),
                                     Byte(straightIn[2] * a)};
        ASSERT_TRUE(rig.Show(Uniform8(rgb[0], rgb[1], rgb[2], s.alpha), s.dt));
        const auto b = FXBaseProbe(rig.Fx()).Buffers();
        ASSERT_EQ(b.stabilisedSize.width, kW);
        ASSERT_EQ(b.stabilisedSize.height, kH);
        const ImageRGBA8 out = ReadBytes(b.stabilisedInput, kW, kH);

        const double c[4] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, a};
        const double change = std::fabs(c[3] - prev[3]);
        const double k =
            std::min(1.0, s.amin + cpuref::Smoothstep(0.1f, 0.45f, static_cast<float>(change)));
        double alpha = s.warm ? prev[3] + (c[3] - prev[3]) * k : c[3];
        if (s.warm) {
            // At least one 8-bit step towards the input, never past it.
            alpha = c[3] > prev[3] ? std::max(alpha, std::min(c[3], prev[3] + 1.0 / 255.0))
                                   : std::min(alpha, std::max(c[3], prev[3] - 1.0 / 255.0));
        }
        double straight[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            if (c[3] > 0.02) {
                straight[i] = c[i] / c[3];
            } else if (prev[3] > 0.001) {
                straight[i] = prev[i] / prev[3];
            }
        }
        // Unsmoothed alpha and alpha taken whole (k = 1) are copied bytes; a blended alpha and
        // every colour go through float maths and one 8-bit store, which may round either way.
        const int alphaTolerance = (!s.warm || k >= 1.0) ? 0 : 1;
        const std::uint8_t* p = out.At(kW / 2, kH / 2);
        EXPECT_NEAR(p[3], alpha * 255.0, 0.5 + alphaTolerance)
            << "previous alpha " << prev[3] * 255.0 << ", k " << k;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i], straight[i] * alpha * 255.0, 1.0) << "channel " << i;
        }
        trace += Fmt(" %.0f->%.0f", s.alpha, p[3]);
        // The pass works per pixel: a uniform input gives a uniform output.
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(std::memcmp(out.At(x, y), p, 4), 0) << "pixel " << x << "," << y;
            }
        }
        // The next frame blends with what was stored, bytes included.
        for (int i = 0; i < 4; ++i) prev[i] = p[i] / 255.0;
    }
    Note("stabilised alpha bytes:" + trace);
}

TEST_F(TemporalTest, AlphaAtTheStrongestSmoothingReachesTheInput) {
    // Edge Smooth 1 at 60 fps: keep 0.9, so a small change is taken a tenth at a time. A drop
    // of 20 steps (below the 0.1 that starts the bypass) used to stop 5 steps short, where a
    // tenth of the gap rounds back to nothing; each frame now moves at least one step, so the
    // alpha arrives in 17 frames (15 geometric, then single steps; computed on the CPU with
    // rounding to nearest). 20 frames leave room for a rasteriser that truncates.
    constexpr int kFrames = 20;
    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(rig.instance.Set("Scope", 1.0f));
    ASSERT_TRUE(rig.instance.Set("Edge_Smooth", 1.0f));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.Show(Uniform8(200, 200, 200, 255)));
    const ImageRGBA8 faded = Uniform8(188, 188, 188, 235);  // grey 0.8 at alpha 235
    std::string trace;
    int previous = 255;
    int reachedAt = -1;
    for (int n = 0; n < kFrames && reachedAt < 0; ++n) {
        ASSERT_TRUE(rig.Show(faded));
        const ImageRGBA8 out = ReadBytes(FXBaseProbe(rig.Fx()).Buffers().stabilisedInput, kW, kH);
        const int alpha = out.At(kW / 2, kH / 2)[3];
        trace += " " + std::to_string(alpha);
        EXPECT_LE(alpha, previous - 1) << "frame " << n << " did not move";
        EXPECT_GE(alpha, 235) << "frame " << n << " passed the input";
        previous = alpha;
        if (alpha == 235) reachedAt = n + 1;
    }
    Note("stabilised alpha after the drop to 235:" + trace);
    EXPECT_GT(reachedAt, 0) << "the alpha did not reach the input within " << kFrames
                            << " frames";
}

// ---- Motion field ---------------------------------------------------------------------------

namespace {

// A still picture with structure everywhere, so any raw motion would show.
ImageRGBA8 Checker() {
    return Picture8([](int x, int y) {
        const std::uint8_t v = ((x / 8 + y / 8) % 2) ? 230 : 20;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
}

}  // namespace

TEST_F(TemporalTest, StillInputHasNoRawMotionOrTrail) {
    // The cleared history holds luma 0, so the bright squares differ from it by 0.9 on the
    // first frame: only the warm-up keeps that from counting as motion. After it the picture
    // is compared with itself.
    Rig rig;
    ASSERT_RIG(rig);
    const ImageRGBA8 picture = Checker();
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(rig.Show(picture));
        const ImageRGBA32F field = MotionField(rig.Fx());
        EXPECT_EQ(MaxAbs(field, 1), 0.0f) << "raw motion";
        EXPECT_EQ(MaxAbs(field, 0), 0.0f) << "trail";
        // b keeps this frame's luma as the next frame's reference.
        EXPECT_NEAR(field.At(4, 4)[2], 20.0f / 255.0f, 1e-3f);
        EXPECT_NEAR(field.At(12, 4)[2], 230.0f / 255.0f, 1e-3f);
    }
}

TEST_F(TemporalTest, MotionTrailDecaysPerFrameAtTheFrameRate) {
    // Black frames, then a white block over most of the picture: raw motion 1 inside it, and
    // a trail of 1. Then the block holds still and the trail fades. At the block's centre
    // (150 texels from its edges) the neighbours carry the same trail as the centre, so the
    // spread term changes nothing and the frame-to-frame ratio is the decay itself.
    struct Case {
        const char* name;
        double step;
        float decayParam;
        double expectedRatio;  // Motion_Decay^(60 dt)
    };
    const Case cases[] = {
        {"60 fps", kStep60, 0.92f, 0.92},
        {"30 fps squares the decay", kStep30, 0.92f, 0.92 * 0.92},
        {"short trail at 60 fps", kStep60, 0.5f, 0.5},
    };
    const ImageRGBA8 black = Uniform8(0, 0, 0, 255);
    const ImageRGBA8 block = Picture8([](int x, int) {
        const std::uint8_t v = (x >= 90 && x < 390) ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    const cpuref::Image blockRef = ToReference(block);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_RIG(rig);
        ASSERT_TRUE(rig.instance.Set("Motion_Decay", c.decayParam));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.Show(black, c.step));
        ImageRGBA32F previous = MotionField(rig.Fx());
        ASSERT_TRUE(rig.Show(block, c.step));
        ImageRGBA32F field = MotionField(rig.Fx());
        EXPECT_NEAR(field.At(kW / 2, kH / 2)[1], 1.0f, 1e-3f) << "raw motion of the block";
        EXPECT_EQ(field.At(20, kH / 2)[1], 0.0f) << "raw motion outside the block";
        EXPECT_NEAR(field.At(kW / 2, kH / 2)[0], 1.0f, 1e-3f) << "trail of the block";

        std::string ratios;
        float worstReference = 0.0f;
        for (int hold = 0; hold < 8; ++hold) {
            // The whole field, spread and trail edges included, against the CPU pass run on
            // the field this pass read.
            const float decay = static_cast<float>(c.expectedRatio);
            const cpuref::Image expected =
                cpuref::MotionField(blockRef, ToReference(field), 1.0f, 1.0f, 0.6f, decay, 1.0f);
            previous = field;
            ASSERT_TRUE(rig.Show(block, c.step));
            field = MotionField(rig.Fx());
            worstReference = std::max(worstReference, MaxDifference(field, expected));

            const float before = previous.At(kW / 2, kH / 2)[0];
            const float now = field.At(kW / 2, kH / 2)[0];
            EXPECT_EQ(field.At(kW / 2, kH / 2)[1], 0.0f) << "raw motion while still";
            ASSERT_GT(before, 0.0f);
            // Both trail values are half floats (relative step 2^-11 each) and the decay is
            // applied in float, so the ratio is within about 1e-3 of the decay.
            EXPECT_NEAR(now / before, c.expectedRatio, 1.5e-3) << "hold frame " << hold;
            ratios += Fmt(" %.4f", now / before);
        }
        Note(std::string(c.name) + ": trail ratios" + ratios);
        Note(Fmt("motion field vs CPU pass: max difference %.2g", worstReference));
        // Trail values below 1 stored in half float: one rounding step of 2^-11 per frame.
        EXPECT_LE(worstReference, 1e-3f);
    }
}

// ---- Motion reveal --------------------------------------------------------------------------

namespace {

constexpr std::array<std::uint8_t, 4> kGrey{100, 100, 100, 255};
constexpr std::array<std::uint8_t, 4> kWhite{255, 255, 255, 255};

// Grey with a white rectangle [x0, x1) x [y0, y1).
ImageRGBA8 GreyWithBlock(int x0, int x1, int y0, int y1) {
    return Picture8(
        [=](int x, int y) { return (x >= x0 && x < x1 && y >= y0 && y < y1) ? kWhite : kGrey; });
}

bool RevealOn(Rig& rig) {
    return rig.instance.Set("Motion_Mode", 1.0f) && rig.instance.Set("Motion", 1.0f);
}

}  // namespace

TEST_F(TemporalTest, RevealIgnoresIsolatedChangedPixels) {
    // A still grey picture in which a small patch turns white for one frame. The reveal counts
    // the changed pixels of each 3 x 3 neighbourhood: two or fewer never count (smoothstep(2.5,
    // 5, n) = 0), so only the 2 x 2 patch (n up to 4) may reach the reveal.
    struct Case {
        const char* name;
        int w, h;
        bool revealed;
    };
    const Case cases[] = {
        {"a single pixel", 1, 1, false},
        {"two pixels side by side", 2, 1, false},
        {"a 2 x 2 patch", 2, 2, true},
    };
    const ImageRGBA8 still = GreyWithBlock(0, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_RIG(rig);
        ASSERT_TRUE(RevealOn(rig));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.Show(still));
        ASSERT_EQ(MaxByte(RevealField(rig.Fx()), 0), 0) << "a still picture revealed something";
        ASSERT_TRUE(rig.Show(GreyWithBlock(200, 200 + c.w, 30, 30 + c.h)));
        const int changed = MaxByte(RevealField(rig.Fx()), 0);
        ASSERT_TRUE(rig.Show(still));
        const int changedBack = MaxByte(RevealField(rig.Fx()), 0);
        if (c.revealed) {
            EXPECT_GT(changed, 0);
        } else {
            EXPECT_EQ(changed, 0) << "the patch appearing reached the reveal";
            EXPECT_EQ(changedBack, 0) << "the patch disappearing reached the reveal";
        }
    }
}

TEST_F(TemporalTest, RevealTrailsAMovingBlockAfterItsWarmUp) {
    // A 16 x 16 white block moves 4 pixels per frame over grey from x = 40. Frame n changes
    // the columns [40 + 4(n-1), 40 + 4n) it leaves and [56 + 4(n-1), 56 + 4n) it enters.
    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(RevealOn(rig));
    constexpr int kFrames = 12;
    constexpr int kTop = 24;
    ImageRGBA8 reveal;
    for (int n = 0; n < kFrames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        ASSERT_TRUE(rig.Show(GreyWithBlock(40 + 4 * n, 56 + 4 * n, kTop, kTop + 16)));
        const auto b = FXBaseProbe(rig.Fx()).Buffers();
        ASSERT_EQ(b.stabilisedSize.width, kW);
        reveal = RevealField(rig.Fx());
        const int revealed = MaxByte(reveal, 0);
        if (n < 2) {
            // Both sides of the stabilised pair hold real frames only from the third frame.
            EXPECT_EQ(revealed, 0) << "motion during the warm-up";
        } else {
            EXPECT_GT(MaxByte(reveal, 1, 56 + 4 * (n - 1), 56 + 4 * n, kTop, kTop + 16), 0)
                << "raw motion at the leading edge";
            EXPECT_GT(MaxByte(reveal, 1, 40 + 4 * (n - 1), 40 + 4 * n, kTop, kTop + 16), 0)
                << "raw motion at the trailing edge";
        }
    }
    // Every column from the first trailing strip detected (frame 2) to the last leading strip
    // carries the trail along the block's middle row.
    const int pathStart = 40 + 4 * (2 - 1);
    const int pathEnd = 56 + 4 * (kFrames - 1);
    int weakest = 255;
    for (int x = pathStart; x < pathEnd; ++x) {
        weakest = std::min(weakest, static_cast<int>(reveal.At(x, kTop + 8)[0]));
    }
    Note(Fmt("reveal trail along the path: weakest %.0f / 255, strongest %.0f / 255", weakest,
             MaxByte(reveal, 0)));
    EXPECT_GT(weakest, 0) << "a gap in the trail";
    // Far from the path nothing moved: the trail's spread (2 pixels a frame at 1/8 weight)
    // dies out within a few pixels.
    EXPECT_EQ(MaxByte(reveal, 0, 0, kW, 0, kTop - 12), 0) << "below the path";
    EXPECT_EQ(MaxByte(reveal, 0, 0, kW, kTop + 28, kH), 0) << "above the path";
    EXPECT_EQ(MaxByte(reveal, 0, pathEnd + 20, kW), 0) << "ahead of the block";
}

TEST_F(TemporalTest, RevealOffLeavesTheEffectOutputUntouched) {
    // The same clip (a moving block) through an instance that never had the reveal and through
    // instances where it is off: the output must be the effect's, byte for byte.
    struct Case {
        const char* name;
        int framesWithReveal;  // Motion_Mode "Motion" for the first frames, "No Motion" after
        float motion;
        int firstComparedFrame;
    };
    const Case cases[] = {
        {"switched to No Motion after six frames", 6, 1.0f, 6},
        {"Motion at 0.001", 10, 0.001f, 0},
    };
    constexpr int kFrames = 10;
    auto clip = [](int n) { return GreyWithBlock(100 + 6 * n, 140 + 6 * n, 12, 52); };

    Rig reference;
    ASSERT_RIG(reference);
    std::vector<ImageRGBA8> expected;
    for (int n = 0; n < kFrames; ++n) {
        ASSERT_TRUE(reference.Show(clip(n)));
        expected.push_back(reference.output.ReadRGBA8());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ASSERT_RIG(rig);
        bool revealShowed = false;
        for (int n = 0; n < kFrames; ++n) {
            SCOPED_TRACE("frame " + std::to_string(n));
            ASSERT_TRUE(rig.instance.Set("Motion_Mode", n < c.framesWithReveal ? 1.0f : 0.0f));
            ASSERT_TRUE(rig.instance.Set("Motion", c.motion));
            ASSERT_TRUE(rig.Show(clip(n)));
            const ImageRGBA8 out = rig.output.ReadRGBA8();
            const bool same = out.pixels == expected[static_cast<std::size_t>(n)].pixels;
            if (n >= c.firstComparedFrame) {
                EXPECT_TRUE(same) << "the output differs from the effect's";
            } else if (!same) {
                revealShowed = true;
            }
        }
        if (c.firstComparedFrame > 0) {
            // Otherwise the comparison above could not tell the reveal's state apart.
            EXPECT_TRUE(revealShowed) << "the reveal never changed the output while it was on";
        }
    }
}

TEST_F(TemporalTest, RevealTrailAtTheLongestDecayReachesZero) {
    // Motion Decay 0.99 at 60 fps. The whole picture flashes white for one frame, so the trail
    // is a plateau of 255 everywhere, then the picture holds still (its first frame differs
    // from the flash too and holds the trail at 255). Rounded to nearest, a level that loses
    // less than half a step per frame used to stay (here at 50 for ever); with at least one
    // step per frame the trail falls by the rounded decay to 100 and then a step a frame,
    // reaching 0 on the 202nd still frame (201 decays, computed on the CPU). 210 are allowed.
    constexpr int kFrames = 210;
    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(RevealOn(rig));
    ASSERT_TRUE(rig.instance.Set("Motion_Decay", 0.99f));
    const ImageRGBA8 grey = Uniform8(100, 100, 100, 255);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.Show(grey));
    ASSERT_TRUE(rig.Show(Uniform8(255, 255, 255, 255)));
    ASSERT_EQ(MaxByte(RevealField(rig.Fx()), 0), 255) << "the flash made no full trail";
    std::string trace;
    int previous = 255;
    int reachedAt = -1;
    for (int n = 0; n < kFrames && reachedAt < 0; ++n) {
        ASSERT_TRUE(rig.Show(grey));
        // Reading back every frame would cost more than the frames; every tenth frame and
        // from frame 190 on is enough to see the trail fall and find where it ends.
        if (n % 10 != 9 && n < 190) continue;
        const int level = MaxByte(RevealField(rig.Fx()), 0);
        trace += " " + std::to_string(level);
        EXPECT_LT(level, previous) << "still frame " << n;
        previous = level;
        if (level == 0) reachedAt = n + 1;
    }
    Note("reveal trail every tenth still frame at Motion Decay 0.99:" + trace);
    EXPECT_GT(reachedAt, 0) << "the trail did not reach 0 within " << kFrames << " frames";
}

// ---- Physics and generic inertia ------------------------------------------------------------

namespace {

// A person-like blob: an opaque white ellipse, 60 x 48 pixels, on a transparent background.
ImageRGBA8 Blob(int centreX) {
    return Picture8([=](int x, int y) {
        const double dx = (x + 0.5 - centreX) / 30.0;
        const double dy = (y + 0.5 - kH / 2) / 24.0;
        return dx * dx + dy * dy <= 1.0 ? kWhite : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    });
}

constexpr int kStillFrames = 6;
constexpr int kJumpFrames = 64;
constexpr int kReferenceFrames = 4;  // jump frames also computed by the CPU physics
constexpr int kBlobBefore = 150;
constexpr int kBlobAfter = 200;
// Rows whose edges are measured: the ellipse is 48 rows tall; its flat top and bottom are
// skipped.
constexpr int kBlobTop = kH / 2 + 20;
constexpr int kBlobBottom = kH / 2 - 20;

// Where the output's alpha crosses one half along row y, left and right edge of the blob, to a
// fraction of a pixel by linear interpolation; -1 when there is no such crossing.
struct Edges {
    double left = -1.0;
    double right = -1.0;
};

Edges FindEdges(const ImageRGBA8& out, int y) {
    Edges e;
    for (int x = 0; x + 1 < out.width; ++x) {
        const double a = out.At(x, y)[3] / 255.0;
        const double b = out.At(x + 1, y)[3] / 255.0;
        if (e.left < 0.0 && a < 0.5 && b >= 0.5) e.left = x + (0.5 - a) / (b - a);
        if (a >= 0.5 && b < 0.5) e.right = x + (a - 0.5) / (a - b);
    }
    return e;
}

std::vector<Edges> BlobEdges(const ImageRGBA8& out) {
    std::vector<Edges> rows;
    for (int y = kBlobBottom; y <= kBlobTop; ++y) rows.push_back(FindEdges(out, y));
    return rows;
}

// One run of the jump clip: the blob still for kStillFrames, then moved sideways by 50 pixels
// (0.104 of the width) in one frame and held there for `jumpFrames`.
struct JumpRun {
    float inertia = 0.0f;
    std::vector<float> stillVelocity;       // max |rg| over the field, still frames
    std::vector<float> stillDisplacement;   // max |ba| over the field, still frames
    std::vector<double> bodyDx;             // mean b over the body (mask >= 0.5), after the jump
    std::vector<float> centreDx;            // b at the blob's centre, after the jump
    float maxDisplacement = 0.0f;           // max |b|, |a| over field and frames
    float worstReference = 0.0f;            // physics against the CPU pass, first jump frames
    std::vector<std::vector<Edges>> edges;  // output edges per row, every frame after the jump
};

void PlayJump(float inertia, int jumpFrames, JumpRun* run) {
    run->inertia = inertia;
    Rig rig;
    std::string error;
    ASSERT_TRUE(rig.Init(&error)) << error;
    // Amount, Glow and Warm 0 make the radial blur an identity, so the output shows where the
    // generic inertia reads the picture from and nothing else.
    ASSERT_TRUE(rig.instance.Set("Amount", 0.0f));
    ASSERT_TRUE(rig.instance.Set("Glow", 0.0f));
    ASSERT_TRUE(rig.instance.Set("Warm", 0.0f));
    ASSERT_TRUE(rig.instance.Set("Scope", 1.0f));
    ASSERT_TRUE(rig.instance.Set("Inertia", inertia));
    const ImageRGBA8 before = Blob(kBlobBefore);
    const ImageRGBA8 after = Blob(kBlobAfter);
    for (int n = 0; n < kStillFrames; ++n) {
        ASSERT_TRUE(rig.Show(before));
        const ImageRGBA32F phys = PhysicsField(rig.Fx());
        run->stillVelocity.push_back(std::max(MaxAbs(phys, 0), MaxAbs(phys, 1)));
        run->stillDisplacement.push_back(std::max(MaxAbs(phys, 2), MaxAbs(phys, 3)));
    }
    ImageRGBA32F phys = PhysicsField(rig.Fx());
    for (int n = 0; n < jumpFrames; ++n) {
        const bool compare = n < kReferenceFrames;
        ImageRGBA32F springBefore;
        if (compare) springBefore = ReadFloat(FXBaseProbe(rig.Fx()).Buffers().springState, kW, kH);
        const ImageRGBA32F physBefore = phys;
        ASSERT_TRUE(rig.Show(after));
        phys = PhysicsField(rig.Fx());
        const ImageRGBA32F mask = MaskField(rig.Fx());
        if (compare) {
            const cpuref::PhysicsOutput expected =
                cpuref::Physics(ToReference(mask), ToReference(physBefore),
                                ToReference(springBefore), FXBaseProbe(rig.Fx()).FrameDt(), 1.0f,
                                inertia);
            const ImageRGBA32F spring =
                ReadFloat(FXBaseProbe(rig.Fx()).Buffers().springState, kW, kH);
            run->worstReference =
                std::max({run->worstReference, MaxDifference(phys, expected.physicsField),
                          MaxDifference(spring, expected.springState)});
        }
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (mask.At(x, y)[0] >= 0.5f) {
                    sum += phys.At(x, y)[2];
                    ++count;
                }
            }
        }
        run->bodyDx.push_back(count ? sum / count : 0.0);
        run->centreDx.push_back(phys.At(kBlobAfter, kH / 2)[2]);
        run->maxDisplacement = std::max({run->maxDisplacement, MaxAbs(phys, 2), MaxAbs(phys, 3)});
        run->edges.push_back(BlobEdges(rig.output.ReadRGBA8()));
    }
}

// The runs are shared by the physics and inertia tests: each costs about seventy frames. With
// Inertia 0 the wrapper applies no shift at all, so a few frames after the jump are enough for
// the reference output.
const JumpRun& Jump(float inertia) {
    static std::vector<std::unique_ptr<JumpRun>> runs;
    for (const auto& run : runs) {
        if (run->inertia == inertia) return *run;
    }
    runs.push_back(std::make_unique<JumpRun>());
    PlayJump(inertia, inertia > 0.0f ? kJumpFrames : 3, runs.back().get());
    return *runs.back();
}

}  // namespace

TEST_F(TemporalTest, StillMaskHasNoVelocityOrDisplacement) {
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        ASSERT_EQ(run.stillVelocity.size(), static_cast<std::size_t>(kStillFrames));
        for (int n = 0; n < kStillFrames; ++n) {
            // The temporal derivative of a still signal is exactly 0, so anything beyond
            // rounding noise is motion the body does not make.
            EXPECT_LE(run.stillVelocity[n], 1e-6f) << "velocity, still frame " << n;
            EXPECT_LE(run.stillDisplacement[n], 1e-6f) << "displacement, still frame " << n;
        }
    }
}

TEST_F(TemporalTest, MainPassReadsTheNewestPhysicsFieldExactly) {
    // The main pass and the next physics pass read a 32-bit float copy of the half-float
    // physics field: after every frame, from the cleared start through a jump that drives the
    // spring, it must hold the newest physics field value for value, or the inertia and the
    // flow would work from stale or rounded numbers.
    Rig rig;
    ASSERT_RIG(rig);
    ASSERT_TRUE(rig.instance.Set("Inertia", 2.0f));
    const std::vector<int> centres = {kBlobBefore, kBlobBefore, kBlobBefore, kBlobAfter,
                                      kBlobAfter,  kBlobAfter - 8, kBlobAfter - 16};
    float largest = 0.0f;
    for (std::size_t f = 0; f < centres.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(rig.Show(Blob(centres[f])));
        const auto b = FXBaseProbe(rig.Fx()).Buffers();
        ASSERT_NE(b.physicsFloat, 0u);
        const ImageRGBA32F newest = ReadFloat(b.physicsField, b.fieldSize.width, b.fieldSize.height);
        const ImageRGBA32F copy = ReadFloat(b.physicsFloat, b.fieldSize.width, b.fieldSize.height);
        ASSERT_EQ(copy.pixels.size(), newest.pixels.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < copy.pixels.size(); ++i) {
            if (copy.pixels[i] != newest.pixels[i]) ++differing;
            largest = std::max(largest, std::fabs(newest.pixels[i]));
        }
        EXPECT_EQ(differing, 0u);
    }
    // The jump must have put numbers into the field, or the comparison proves little.
    EXPECT_GT(largest, 1e-4f);
}

TEST_F(TemporalTest, PhysicsMatchesTheCpuPassAfterAJump) {
    // The first frames after the jump carry the largest flow, acceleration and spring terms.
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        Note(Fmt("Inertia %.0f: physics vs CPU pass, first %.0f jump frames: max difference %.2g",
                 inertia, kReferenceFrames, run.worstReference));
        // Velocities reach the 4 uv/s clamp, where a half float steps by 2^-9 = 0.002; the
        // GPU stores its float result in half, the reference keeps it in float.
        EXPECT_LE(run.worstReference, 4e-3f);
    }
}

TEST_F(TemporalTest, SidewaysJumpSwingsPastZeroAndSettles) {
    // The trace is the body's mean horizontal displacement (field texels with mask >= 0.5).
    // The blob's centre itself hardly moves (|D| stays near 1e-4): the flow is measured at
    // the edges, where the soft mask has a gradient, and inside the flat body it only arrives
    // through the neighbour spread.
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        ASSERT_EQ(run.bodyDx.size(), static_cast<std::size_t>(kJumpFrames));
        std::size_t peakAt = 0;
        for (std::size_t i = 0; i < run.bodyDx.size(); ++i) {
            if (std::fabs(run.bodyDx[i]) > std::fabs(run.bodyDx[peakAt])) peakAt = i;
        }
        const double peak = run.bodyDx[peakAt];
        double overshoot = 0.0;  // the largest swing to the other side after the peak
        for (std::size_t i = peakAt; i < run.bodyDx.size(); ++i) {
            if (run.bodyDx[i] * peak < 0.0)
                overshoot = std::max(overshoot, std::fabs(run.bodyDx[i]));
        }
        double tail = 0.0;  // the last eight frames
        for (std::size_t i = run.bodyDx.size() - 8; i < run.bodyDx.size(); ++i) {
            tail = std::max(tail, std::fabs(run.bodyDx[i]));
        }
        int crossings = 0;
        for (std::size_t i = 1; i < run.bodyDx.size(); ++i) {
            if (run.bodyDx[i - 1] * run.bodyDx[i] < 0.0) ++crossings;
        }
        float centre = 0.0f;
        for (float d : run.centreDx) centre = std::max(centre, std::fabs(d));
        Note(Fmt("Inertia %.0f: body displacement peak %+.5f at frame %.0f, overshoot %.5f, ",
                 inertia, peak, static_cast<double>(peakAt), overshoot) +
             Fmt("last eight frames within %.5f, %.0f zero crossings; max |D| over the field "
                 "%.5f; at the centre %.5f",
                 tail, crossings, run.maxDisplacement, centre));
        EXPECT_GT(std::fabs(peak), 5e-4) << "the jump hardly moved the spring";
        // Damping ratio 0.35: the first swing back is about a third of the peak; a fifth
        // leaves room and is far beyond rounding noise.
        EXPECT_GE(overshoot, 0.2 * std::fabs(peak)) << "no swing past zero";
        // The amplitude falls by e^(-0.35 x 10 x t): after a second it is a few percent.
        EXPECT_LE(tail, 0.1 * std::fabs(peak)) << "not settling";
        // The clamp is 0.08 per component; half-float storage steps by 6e-5 near it.
        EXPECT_LE(run.maxDisplacement, 0.08f + 6.2e-5f);
    }
}

TEST_F(TemporalTest, GenericInertiaShiftStaysWithinItsLimit) {
    // The blob's edges in the output of the identity effect, row by row, against the output
    // with Inertia 0 (which applies no shift). The shift in uv is at most 0.02 x Inertia, so
    // in pixels 0.02 x Inertia x 480; one pixel more covers the sub-pixel edge estimate on an
    // 8-bit output.
    const JumpRun& still = Jump(0.0f);
    ASSERT_FALSE(still.edges.empty());
    const std::vector<Edges>& reference = still.edges.back();
    for (const auto& frame : still.edges) {
        for (std::size_t r = 0; r < frame.size(); ++r) {
            ASSERT_EQ(frame[r].left, reference[r].left) << "Inertia 0 moved the picture";
            ASSERT_EQ(frame[r].right, reference[r].right) << "Inertia 0 moved the picture";
        }
    }
    for (float inertia : {1.0f, 2.0f}) {
        SCOPED_TRACE("Inertia " + std::to_string(inertia));
        const JumpRun& run = Jump(inertia);
        const double limit = 0.02 * inertia * kW + 1.0;
        double worst = 0.0;
        for (std::size_t f = 0; f < run.edges.size(); ++f) {
            for (std::size_t r = 0; r < reference.size(); ++r) {
                const Edges& e = run.edges[f][r];
                ASSERT_GE(e.left, 0.0) << "frame " << f << ": no left edge in row " << r;
                ASSERT_GE(e.right, 0.0) << "frame " << f << ": no right edge in row " << r;
                worst = std::max({worst, std::fabs(e.left - reference[r].left),
                                  std::fabs(e.right - reference[r].right)});
            }
        }
        Note(
            Fmt("Inertia %.0f: largest edge shift %.2f px (limit %.2f px)", inertia, worst, limit));
        EXPECT_LE(worst, limit);
        // A shift of at least a pixel shows the measurement sees the inertia at all.
        EXPECT_GE(worst, 1.0) << "the jump produced no visible inertia";
    }
}

// ---- Frame dt and bar clock -----------------------------------------------------------------

TEST_F(TemporalTest, FrameDtFollowsTheHostClockWithinItsClamp) {
    struct Step {
        const char* name;
        double time;
        double expectedDt;
    };
    const Step steps[] = {
        {"first frame", 10.0, 1.0 / 60.0},
        {"a gap of one second is clamped to 1/15", 11.0, 1.0 / 15.0},
        {"frames 1 ms apart are clamped to 1/240", 11.001, 1.0 / 240.0},
        {"the same time sent twice", 11.001, 1.0 / 60.0},
        {"30 fps", 11.001 + 1.0 / 30.0, 1.0 / 30.0},
        {"a backward jump", 5.0, 1.0 / 60.0},
        {"time runs on after the jump", 5.01, 0.01},
        {"0.2 s apart is clamped to 1/15", 5.21, 1.0 / 15.0},
    };
    Rig rig;
    ASSERT_RIG(rig);
    std::string error;
    ASSERT_TRUE(rig.input.Upload(Checker(), 0, 0, {}, &error)) << error;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(rig.instance.Frame(rig.input, rig.output, s.time));
        // The dt is stored as a float: 1e-6 is a few float steps at 1/15.
        EXPECT_NEAR(FXBaseProbe(rig.Fx()).FrameDt(), s.expectedDt, 1e-6);
    }
}

TEST_F(TemporalTest, BarClockCountsEveryWrapOfTheBarPhase) {
    struct Step {
        float phase;
        float expectedClock;
    };
    const Step steps[] = {
        {0.95f, 0.95f},
        {0.98f, 0.98f},
        {0.02f, 1.02f},  // a drop of more than one half is a new bar
        {0.5f, 1.5f},
        {0.1f, 1.1f},  // a drop of 0.4 is a host jumping back, not a new bar
        {0.9f, 1.9f},
        {0.3f, 2.3f},
    };
    Rig rig;
    ASSERT_RIG(rig);
    std::string error;
    ASSERT_TRUE(rig.input.Upload(Checker(), 0, 0, {}, &error)) << error;
    double time = 1.0;
    for (const Step& s : steps) {
        SCOPED_TRACE("phase " + std::to_string(s.phase));
        ASSERT_TRUE(rig.instance.Frame(rig.input, rig.output, time, s.phase));
        time += kStep60;
        // Whole bars plus a phase below 1, both floats: within a float step of 2.
        EXPECT_NEAR(FXBaseProbe(rig.Fx()).BeatClock(), s.expectedClock, 1e-6f);
        // The value every pass of the frame was given.
        EXPECT_EQ(FXBaseProbe(rig.Fx()).LastFrame().beatClock, FXBaseProbe(rig.Fx()).BeatClock());
    }
}
