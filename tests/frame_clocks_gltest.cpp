// The frame dt and bar clock as the passes of a frame see them, driven in-process like a host
// (support/temporal_rig.h); frame_clocks_test.cpp checks the clocks alone.
#include "support/temporal_rig.h"

// ---- Frame dt and bar clock -----------------------------------------------------------------

// The host time of each frame reaches the frame dt; the passes before the dt step (the
// stabilisation stage, the motion field) step by the previous frame's dt, the later ones
// (physics, debris) by this frame's.
TEST_F(TemporalTest, FrameDtFollowsTheHostClockAndReachesThePassesOfItsFrame) {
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
    float previousDt = 1.0f / 60.0f;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(rig.instance.Frame(rig.input, rig.output, s.time));
        const FXBaseProbe probe(rig.Fx());
        // The dt is stored as a float: 1e-6 is a few float steps at 1/15.
        EXPECT_NEAR(probe.FrameDt(), s.expectedDt, 1e-6);
        EXPECT_EQ(probe.LastFrame().frameDt, probe.FrameDt());
        EXPECT_EQ(probe.LastFrame().lastFrameDt, previousDt);
        previousDt = probe.FrameDt();
    }
}

// The host's bar phase reaches the bar clock, and every pass of the frame sees its value.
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
