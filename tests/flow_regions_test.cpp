// The physics pass's split into an interior read in one read per tap and edge strips read with
// the border samplers: every texel is drawn exactly once, and no interior texel's flow window
// (taps up to 3 texels out, plus the filter's texel pair) reaches past the frame.
#include "framework/passes/flow_regions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using orv::FlowRegions;
using orv::GridRect;
using orv::Size;

// How often each texel of the field is covered by any region.
std::vector<int> Coverage(Size field, const FlowRegions& regions) {
    std::vector<int> count(static_cast<size_t>(field.width) * field.height, 0);
    auto add = [&](const GridRect& r) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                if (x >= 0 && y >= 0 && x < field.width && y < field.height) {
                    ++count[static_cast<size_t>(y) * field.width + x];
                }
            }
        }
    };
    if (regions.hasInterior) add(regions.interior);
    for (int i = 0; i < regions.edgeCount; ++i) add(regions.edges[i]);
    return count;
}

TEST(FlowRegions, EveryTexelIsDrawnOnceAndTheInteriorKeepsItsTapsInsideTheFrame) {
    // The field grid at 16:9, a tall and a very wide output, and the smallest with an interior.
    const Size fields[] = {{480, 270}, {480, 854}, {480, 9}, {9, 9}, {480, 1}};
    for (const Size field : fields) {
        SCOPED_TRACE(::testing::Message() << field.width << "x" << field.height);
        const FlowRegions regions = orv::SplitFlowRegions(field);
        for (int covered : Coverage(field, regions)) {
            ASSERT_EQ(covered, 1);
        }
        if (regions.hasInterior) {
            const GridRect& r = regions.interior;
            // The farthest tap of a texel at x is 3 texels out; its filter reads the texel pair
            // around it, one more texel out when the tap's position rounds down.
            EXPECT_GE(r.x - 4, 0);
            EXPECT_GE(r.y - 4, 0);
            EXPECT_LE(r.x + r.width - 1 + 4, field.width - 1);
            EXPECT_LE(r.y + r.height - 1 + 4, field.height - 1);
        }
    }
    // The grid of every output the plugin meets has an interior with most of its texels.
    const FlowRegions grid = orv::SplitFlowRegions({480, 270});
    ASSERT_TRUE(grid.hasInterior);
    EXPECT_EQ(grid.interior.width * grid.interior.height, 472 * 262);
    // Too small for an interior: the whole field through the edge program.
    const FlowRegions small = orv::SplitFlowRegions({8, 270});
    EXPECT_FALSE(small.hasInterior);
    ASSERT_EQ(small.edgeCount, 1);
    EXPECT_EQ(small.edges[0].width * small.edges[0].height, 8 * 270);
    // No field, no region.
    const FlowRegions none = orv::SplitFlowRegions({0, 270});
    EXPECT_FALSE(none.hasInterior);
    EXPECT_EQ(none.edgeCount, 0);
}

}  // namespace
