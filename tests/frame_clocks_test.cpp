// The framework's two clocks on their own: the frame dt from host times and the bar clock from
// bar phases, as tables of consecutive frames.
#include "framework/pipeline/frame_clocks.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(FrameDtClock, FollowsTheHostClockWithinItsClamp) {
    struct Step {
        const char* name;
        double time;
        double expectedDt;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Step steps[] = {
        {"first frame", 10.0, 1.0 / 60.0},
        {"a gap of one second is clamped to 1/15", 11.0, 1.0 / 15.0},
        {"frames 1 ms apart are clamped to 1/240", 11.001, 1.0 / 240.0},
        {"the same time sent twice", 11.001, 1.0 / 60.0},
        {"30 fps", 11.001 + 1.0 / 30.0, 1.0 / 30.0},
        {"a backward jump", 5.0, 1.0 / 60.0},
        {"time runs on after the jump", 5.01, 0.01},
        {"0.2 s apart is clamped to 1/15", 5.21, 1.0 / 15.0},
        {"a NaN time", nan, 1.0 / 60.0},
        {"after a NaN the next step is a first one", 6.0, 1.0 / 60.0},
        {"and then time counts again", 6.02, 0.02},
        {"an infinite time", inf, 1.0 / 60.0},
        {"after it a first step again", 7.0, 1.0 / 60.0},
        // Hour three of a show: the difference is taken in double, so 60 fps stays 1/60.
        {"a jump to hour three is clamped to 1/15", 10800.0, 1.0 / 15.0},
        {"hour three, next frame", 10800.0 + 1.0 / 60.0, 1.0 / 60.0},
        {"hour three, 50 fps", 10800.0 + 1.0 / 60.0 + 0.02, 0.02},
    };
    orv::FrameDtClock clock;
    EXPECT_FLOAT_EQ(clock.dt, 1.0f / 60.0f) << "before any frame";
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const float dt = clock.Advance(s.time);
        // The dt is a float: 1e-6 is a few float steps at 1/15.
        EXPECT_NEAR(dt, s.expectedDt, 1e-6);
        EXPECT_EQ(dt, clock.dt);
    }
}

TEST(FrameDtClock, ARestartMakesTheNextStepAFirstOne) {
    orv::FrameDtClock clock;
    clock.Advance(1.0);
    EXPECT_NEAR(clock.Advance(1.05), 0.05, 1e-6);
    clock.Restart();
    // The dt of the last step stays until the next one: the stages that run before the step
    // read it.
    EXPECT_NEAR(clock.dt, 0.05, 1e-6);
    EXPECT_FLOAT_EQ(clock.Advance(1.1), 1.0f / 60.0f);
    EXPECT_NEAR(clock.Advance(1.13), 0.03, 1e-6);
}

TEST(BarClock, CountsEveryWrapOfTheBarPhase) {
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
        {0.3f, 2.3f},  // a phase standing still
        {0.0f, 2.0f},  // a drop of exactly 0.3 from 0.3 is no wrap
        {0.99f, 2.99f},
        {0.4f, 3.4f},  // 0.59 down: a wrap
    };
    orv::BarClock clock;
    for (const Step& s : steps) {
        SCOPED_TRACE("phase " + std::to_string(s.phase));
        const float beat = clock.Advance(s.phase);
        // Whole bars plus a phase below 1, both floats: within a float step of 4.
        EXPECT_NEAR(beat, s.expectedClock, 1e-6f);
        EXPECT_EQ(beat, clock.BeatClock());
    }
}

// Two bars a second for three hours: every wrap is still counted, one bar each.
TEST(BarClock, HourThreeCountsLikeMinuteOne) {
    orv::BarClock clock;
    const int bars = 3 * 3600 * 2;
    for (int bar = 0; bar < bars; ++bar) {
        for (float phase : {0.0f, 0.25f, 0.5f, 0.75f}) {
            clock.Advance(phase);
        }
    }
    EXPECT_EQ(clock.counter, static_cast<float>(bars - 1));
    EXPECT_EQ(clock.Advance(0.1f), static_cast<float>(bars) + 0.1f);
}

}  // namespace
