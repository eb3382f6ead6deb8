/*
 * Cuts the field grid into an interior rectangle and four edge strips by plain arithmetic, with no
 * GL calls.
 */
#include "framework/passes/flow_regions.h"

namespace orv {

FlowRegions SplitFlowRegions(Size field) {
    constexpr int margin = kFlowEdgeMargin;
    FlowRegions regions;
    const int w = field.width;
    const int h = field.height;
    if (w <= 0 || h <= 0) {
        return regions;
    }
    // Equality counts as too small: at a width of 8 the interior would be 8 - 2 * 4 = 0 texels
    // wide.
    if (w <= 2 * margin || h <= 2 * margin) {
        regions.edgeCount = 1;
        regions.edges[0] = {0, 0, w, h};
        return regions;
    }
    regions.hasInterior = true;
    regions.interior = {margin, margin, w - 2 * margin, h - 2 * margin};
    // A 480 x 270 field gives a 472 x 262 interior, two 480 x 4 rows and two 4 x 262 columns.
    regions.edgeCount = 4;
    regions.edges[0] = {0, 0, w, margin};                        // bottom, whole width
    regions.edges[1] = {0, h - margin, w, margin};               // top, whole width
    regions.edges[2] = {0, margin, margin, h - 2 * margin};      // left, between them
    regions.edges[3] = {w - margin, margin, margin, h - 2 * margin};  // right
    return regions;
}

}  // namespace orv
