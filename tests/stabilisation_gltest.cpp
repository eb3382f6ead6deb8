// The stabilisation unit (StabilisationUnit): input alpha stabilisation and the motion reveal,
// driven in-process like a host (support/temporal_rig.h).
//
// Sections: input stabilisation; motion reveal.
#include "support/temporal_rig.h"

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

// ---- Motion reveal --------------------------------------------------------------------------

namespace {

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
