// The built-in demo clip: a keyed figure that walks in, stops, turns round, walks back and turns
// again, so that the person scope, the motion reveal, inertia (lag and overshoot when it stops)
// and the debris torn from a moving outline all have something to show. Drawn procedurally and
// deterministically from the frame number alone; 30 frames are one second of its choreography,
// which repeats seamlessly every kDemoClipPeriod frames.
//
// Two variants: the figure alone over a transparent background (the person is the alpha), and
// the figure over a dark textured wall that is fully opaque (the person is then found by the
// luma key: the wall stays below the default key level, the figure well above it).
#pragma once

#include "fxhost/image.h"

#include <string>

namespace render {

enum class DemoClipKind { kFigure, kBackdrop };

// "figure" or "backdrop".
bool ParseDemoClipKind(const std::string& name, DemoClipKind* kind);
const char* DemoClipName(DemoClipKind kind);

constexpr int kDemoClipPeriod = 180;

// Where the figure is and what it does at a frame.
struct FigurePose {
    double centerX = 0.0;       // feet position across the picture, 0 left .. 1 right
    double facing = 0.0;        // turn about the vertical axis, radians: 0 front, pi back
    double stride = 0.0;        // walking phase, radians
    double strideAmount = 0.0;  // 0 standing .. 1 walking
    double armRaise = 0.0;      // 0 arms down .. 1 arms out at shoulder height
};

// Any frame number, negative ones included, maps into the repeating choreography.
FigurePose PoseAt(int frame);

// The picture of `frame` at width x height, premultiplied RGBA, row 0 at the bottom. Sizes
// below 1 give an empty image.
fxhost::ImageRGBA8 DrawDemoFrame(DemoClipKind kind, int frame, int width, int height);

}  // namespace render
