// The motion field (MotionFieldUnit): raw motion and its trail, driven in-process like a host
// (support/temporal_rig.h).
#include "support/temporal_rig.h"

// ---- Motion field ---------------------------------------------------------------------------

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
