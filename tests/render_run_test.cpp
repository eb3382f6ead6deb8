// tidewash-render's host clock (render/render_run): host time and bar phase per frame.
// Nothing here needs GL or the plugin.
#include "render/render_run.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace render;

TEST(RenderClock, TimeAndBarPhaseAdvancePerFrame) {
    struct Case {
        int frame;
        double fps, bpm;
        double seconds, phase;
    };
    const Case cases[] = {
        {0, 30, 120, 0.0, 0.0},
        {15, 30, 120, 0.5, 0.25},   // one beat of four
        {60, 30, 120, 2.0, 0.0},    // one whole bar
        {75, 30, 120, 2.5, 0.25},
        {45, 60, 90, 0.75, 0.28125},  // 90 bpm: 1.125 beats
        {100, 25, 0, 4.0, 0.0},     // no tempo: the phase stays
    };
    for (const Case& c : cases) {
        const double s = HostSeconds(c.frame, c.fps);
        EXPECT_NEAR(s, c.seconds, 1e-12) << "frame " << c.frame;
        EXPECT_NEAR(BarPhase(s, c.bpm), c.phase, 1e-12) << "frame " << c.frame;
    }
    // Every sixth frame: the sixth is frame 5.
    int kept = 0;
    for (int f = 0; f < 20; ++f) {
        kept += IsKept(f, 6) ? 1 : 0;
    }
    EXPECT_EQ(kept, KeptCount(20, 6));
    EXPECT_EQ(kept, 3);
    EXPECT_FALSE(IsKept(0, 6));
    EXPECT_TRUE(IsKept(5, 6));
    EXPECT_TRUE(IsKept(17, 6));
    EXPECT_TRUE(IsKept(0, 1));
    EXPECT_EQ(KeptCount(7, 1), 7);
    EXPECT_EQ(KeptCount(5, 6), 0);
}

}  // namespace
