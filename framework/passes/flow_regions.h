// Where the physics pass may read its flow window's gradients in one filtered read. Past the
// frame's edge the x and y differences need borders of their own (physics.frag), which two more
// samplers give at two more reads per tap; a field texel whose taps, filter footprint and all,
// stay inside the frame reads the same texels through any of the three samplers. So the pass is
// drawn as an interior rectangle with one read per tap and, around it, edge strips with three;
// both are scissored parts of the same full-grid quad, so every texel gets exactly the inputs and
// result it gets from one full-grid draw.
#pragma once

#include "framework/pipeline/frame_sizes.h"

namespace orv {

// The window's taps reach 2 x 1.5 texels from the texel's centre; the bilinear filter then
// reads the texel pair around the tap, which with rounding may start one texel further out.
constexpr int kFlowEdgeMargin = 4;

struct GridRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The interior and edge strips of a field of `field` texels: together they cover every texel
// once. A field too small for an interior is one edge rectangle, the whole field; an empty
// field has no region.
struct FlowRegions {
    bool hasInterior = false;
    GridRect interior;
    int edgeCount = 0;
    GridRect edges[4];
};

FlowRegions SplitFlowRegions(Size field);

}  // namespace orv
