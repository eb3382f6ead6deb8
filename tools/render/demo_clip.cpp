// Sections: choreography; shapes; the figure; the wall; the frame.
//
// Everything is computed in "P space": x and y in picture heights from the bottom-left corner,
// so the figure keeps its proportions at any aspect ratio and any size.
#include "render/demo_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
// std::hypot guards against overflow at a large cost; these lengths are all below 10.
double Length(double x, double y) { return std::sqrt(x * x + y * y); }
double Mix(double a, double b, double t) { return a + (b - a) * t; }
double Smooth(double t) {
    t = Clamp01(t);
    return t * t * (3.0 - 2.0 * t);
}

struct Vec2 {
    double x;
    double y;
};
struct Rgb {
    double r;
    double g;
    double b;
};
Rgb MixRgb(const Rgb& a, const Rgb& b, double t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}
Rgb Scale(const Rgb& c, double s) { return {c.r * s, c.g * s, c.b * s}; }

// ---- Choreography -----------------------------------------------------------------------------

// One stretch of the repeating timeline: from `start` (inclusive) to the next segment's start.
// Walking segments move the feet from x0 to x1 at constant speed and stop dead at the end, which
// is what makes inertia overshoot and the motion reveal fade out.
struct Segment {
    int start;
    double x0, x1;            // feet position at the start and the end
    double facing0, facing1;  // eased from one to the other
    double arm0, arm1;
    bool walking;
};

constexpr Segment kTimeline[] = {
    {0, 0.25, 0.50, 0.0, 0.0, 0.0, 0.0, true},           // walks in from the left
    {30, 0.50, 0.50, 0.0, 0.0, 0.0, 0.0, false},         // stops
    {45, 0.50, 0.50, 0.0, kPi, 0.0, 1.0, false},         // turns its back, arms out
    {70, 0.50, 0.50, kPi, kPi, 1.0, 1.0, false},         // holds
    {90, 0.50, 0.25, kPi, kPi, 1.0, 0.0, true},          // walks back, arms lowering
    {120, 0.25, 0.25, kPi, kPi, 0.0, 0.0, false},        // stops
    {135, 0.25, 0.25, kPi, 2.0 * kPi, 0.0, 0.0, false},  // turns to face the viewer again
    {160, 0.25, 0.25, 0.0, 0.0, 0.0, 0.0, false},        // holds until the loop starts over
};
constexpr int kSegmentCount = static_cast<int>(sizeof(kTimeline) / sizeof(kTimeline[0]));

// ---- Shapes -----------------------------------------------------------------------------------

// Signed distance to a capsule from a to b with radius r (negative inside).
double Capsule(Vec2 p, Vec2 a, Vec2 b, double r) {
    const double px = p.x - a.x, py = p.y - a.y;
    const double bx = b.x - a.x, by = b.y - a.y;
    const double len2 = bx * bx + by * by;
    const double h = len2 > 0.0 ? Clamp01((px * bx + py * by) / len2) : 0.0;
    return Length(px - bx * h, py - by * h) - r;
}

double Circle(Vec2 p, Vec2 c, double r) { return Length(p.x - c.x, p.y - c.y) - r; }

// Rounded box centred at c with half extents h and corner radius r.
double RoundBox(Vec2 p, Vec2 c, Vec2 h, double r) {
    r = std::min(r, std::min(h.x, h.y));
    const double qx = std::fabs(p.x - c.x) - h.x + r;
    const double qy = std::fabs(p.y - c.y) - h.y + r;
    const double outside = Length(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// Integer hash to 0..1: the same on every run and every machine.
double Hash(std::int64_t x, std::int64_t y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(y) * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<double>(h & 0xFFFFFFu) / static_cast<double>(0xFFFFFF);
}

// Smooth value noise of period 1 in both axes.
double ValueNoise(double x, double y) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
    const double tx = Smooth(x - fx), ty = Smooth(y - fy);
    const double a = Hash(ix, iy), b = Hash(ix + 1, iy);
    const double c = Hash(ix, iy + 1), d = Hash(ix + 1, iy + 1);
    return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

// ---- The figure -------------------------------------------------------------------------------

// Body in figure units: feet at y 0, top of the head near y 1. The turn foreshortens every
// horizontal offset by `width`; radii stay, so the figure never thins to nothing.
constexpr double kFloorY = 0.07;        // feet, in picture heights
constexpr double kFigureHeight = 0.80;  // in picture heights

struct Limb {
    Vec2 a, b, c;  // root, joint, end
    double radius;
};

struct Body {
    Limb legs[2];
    Limb arms[2];
    Vec2 torsoCentre, torsoHalf;
    Vec2 neckA, neckB;
    Vec2 head;
    double headRadius;
    double width;  // horizontal foreshortening of the turn
    double front;  // 1 seen from the front .. 0 from the back
    Vec2 boundsMin, boundsMax;  // every part lies inside, edges included
};

void Extend(Body* body, Vec2 p, double r) {
    body->boundsMin.x = std::min(body->boundsMin.x, p.x - r);
    body->boundsMin.y = std::min(body->boundsMin.y, p.y - r);
    body->boundsMax.x = std::max(body->boundsMax.x, p.x + r);
    body->boundsMax.y = std::max(body->boundsMax.y, p.y + r);
}

Vec2 Along(Vec2 from, double angle, double length, double width) {
    // angle 0 points straight down; positive swings towards +x.
    return {from.x + std::sin(angle) * length * width, from.y - std::cos(angle) * length};
}

Body PoseBody(const FigurePose& pose) {
    Body body{};
    const double c = std::cos(pose.facing);
    body.width = 0.3 + 0.7 * std::fabs(c);
    body.front = Smooth((c + 0.2) / 0.4);
    const double w = body.width;
    const double swing = std::sin(pose.stride) * pose.strideAmount;
    const double bob = 0.012 * std::fabs(std::sin(pose.stride)) * pose.strideAmount;

    for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? -1.0 : 1.0;
        // Legs swing in opposition; the leg behind bends at the knee.
        const double thigh = sign * 0.34 * swing;
        const double bend = 0.45 * std::max(0.0, -sign * swing);
        const Vec2 hip{sign * 0.055 * w, 0.47 + bob};
        const Vec2 knee = Along(hip, thigh, 0.23, w);
        const Vec2 ankle = Along(knee, thigh - sign * bend, 0.22, w);
        body.legs[side] = {hip, knee, ankle, 0.05};

        // Arms swing against the legs and rise sideways to shoulder height.
        const double raise = pose.armRaise * (kPi * 0.5 - 0.12);
        const double upper = sign * (0.12 + raise) - sign * 0.3 * swing;
        const double fore = upper + sign * 0.25 * pose.armRaise;
        const Vec2 shoulder{sign * 0.14 * w, 0.745 + bob};
        const Vec2 elbow = Along(shoulder, upper, 0.2, w);
        const Vec2 hand = Along(elbow, fore, 0.19, w);
        body.arms[side] = {shoulder, elbow, hand, 0.038};
    }
    body.torsoCentre = {0.0, 0.615 + bob};
    body.torsoHalf = {0.125 * w, 0.155};
    body.neckA = {0.0, 0.75 + bob};
    body.neckB = {0.0, 0.85 + bob};
    body.head = {0.0, 0.895 + bob};
    body.headRadius = 0.085;

    body.boundsMin = {1e9, 1e9};
    body.boundsMax = {-1e9, -1e9};
    for (const Limb* limbs : {body.legs, body.arms}) {
        for (int side = 0; side < 2; ++side) {
            for (Vec2 p : {limbs[side].a, limbs[side].b, limbs[side].c}) {
                Extend(&body, p, limbs[side].radius);
            }
        }
    }
    Extend(&body, body.head, body.headRadius);
    Extend(&body, {body.torsoCentre.x - body.torsoHalf.x, body.torsoCentre.y - body.torsoHalf.y},
           0.0);
    Extend(&body, {body.torsoCentre.x + body.torsoHalf.x, body.torsoCentre.y + body.torsoHalf.y},
           0.0);
    return body;
}

double LimbDistance(Vec2 q, const Limb& limb) {
    return std::min(Capsule(q, limb.a, limb.b, limb.radius),
                    Capsule(q, limb.b, limb.c, limb.radius * 0.92));
}

// Premultiplied colour being built up back to front.
struct Pm {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

// Lays a part of straight colour `col` with edge distance `d` (figure units) over `acc`, with an
// edge one pixel wide and a rounded shading from the rim inwards.
void LayPart(Pm* acc, double d, double depth, Rgb col, double pixel) {
    const double coverage = Clamp01(0.5 - d / pixel);
    if (coverage <= 0.0) {
        return;
    }
    const double shade = 0.72 + 0.28 * Clamp01(-d / depth);
    col = Scale(col, shade);
    acc->r = col.r * coverage + acc->r * (1.0 - coverage);
    acc->g = col.g * coverage + acc->g * (1.0 - coverage);
    acc->b = col.b * coverage + acc->b * (1.0 - coverage);
    acc->a = coverage + acc->a * (1.0 - coverage);
}

// Jacket: warm with light stripes from the front, teal with a darker yoke from the back, so
// the turn is plain to see and the blur has detail to smear.
Rgb JacketAt(Vec2 q, double front) {
    const double stripe = Smooth((std::sin(q.y * 2.0 * kPi / 0.055) - 0.2) * 3.0);
    const Rgb frontCol = MixRgb({0.93, 0.45, 0.16}, {1.0, 0.80, 0.42}, stripe);
    const Rgb backCol = q.y > 0.70 ? Rgb{0.10, 0.42, 0.50}
                                   : MixRgb({0.16, 0.58, 0.66}, {0.30, 0.78, 0.80}, stripe);
    return MixRgb(backCol, frontCol, front);
}

Rgb LegsAt(Vec2 q) {
    const double weave = 0.9 + 0.1 * std::sin(q.x * 900.0) * std::sin(q.y * 700.0);
    return Scale({0.26, 0.36, 0.72}, weave);
}

Rgb HeadAt(Vec2 q, const Body& body) {
    Rgb skin{0.95, 0.74, 0.58};
    // Eyes only when the face is towards the viewer; kept light enough to stay above the key.
    const double eyeX = 0.032 * body.width;
    const Vec2 eyeL{body.head.x - eyeX, body.head.y + 0.012};
    const Vec2 eyeR{body.head.x + eyeX, body.head.y + 0.012};
    const double eye = std::min(Circle(q, eyeL, 0.013), Circle(q, eyeR, 0.013));
    if (eye < 0.0) {
        skin = MixRgb(skin, {0.30, 0.22, 0.22}, body.front);
    }
    const Rgb hair{0.46, 0.30, 0.19};
    // From the front the hair is a cap on top; from the back it covers the head.
    const double cap = Smooth((q.y - body.head.y - 0.035) / 0.02);
    return MixRgb(hair, skin, body.front * (1.0 - cap));
}

// The figure at P-space point p for a pose, premultiplied.
Pm FigureAt(Vec2 p, const Body& body, double feetX, double pixel) {
    const Vec2 q{(p.x - feetX) / kFigureHeight, (p.y - kFloorY) / kFigureHeight};
    const double px = pixel / kFigureHeight;
    // Outside the parts' bounds (plus the one-pixel edge) nothing is drawn; skipping those
    // pixels early keeps large frames quick.
    if (q.x < body.boundsMin.x - px || q.x > body.boundsMax.x + px ||
        q.y < body.boundsMin.y - px || q.y > body.boundsMax.y + px) {
        return {};
    }
    Pm acc;
    // Back to front: far arm and leg from the viewer's side are drawn first when turned.
    const int far = body.front > 0.5 ? 0 : 1;
    LayPart(&acc, LimbDistance(q, body.arms[far]), 0.04, JacketAt(q, body.front), px);
    for (const Limb& leg : body.legs) {
        LayPart(&acc, LimbDistance(q, leg), 0.05, LegsAt(q), px);
    }
    LayPart(&acc, RoundBox(q, body.torsoCentre, body.torsoHalf, 0.07), 0.09,
            JacketAt(q, body.front), px);
    LayPart(&acc, Capsule(q, body.neckA, body.neckB, 0.035), 0.03, {0.88, 0.66, 0.52}, px);
    LayPart(&acc, Circle(q, body.head, body.headRadius), 0.08, HeadAt(q, body), px);
    LayPart(&acc, LimbDistance(q, body.arms[1 - far]), 0.04, JacketAt(q, body.front), px);
    return acc;
}

// ---- The wall ---------------------------------------------------------------------------------

// A dark brick wall over a darker floor. Its luma stays below 0.09 everywhere, under the
// default luma key of 0.12, while every colour of the figure lies well above it.
Rgb WallAt(Vec2 p) {
    if (p.y < kFloorY) {
        const double n = ValueNoise(p.x * 40.0, p.y * 40.0);
        return Scale({0.05, 0.045, 0.05}, 0.7 + 0.3 * n);
    }
    const double brickW = 0.16, brickH = 0.07;
    const double row = std::floor((p.y - kFloorY) / brickH);
    const double shifted = p.x / brickW + (static_cast<std::int64_t>(row) % 2 == 0 ? 0.0 : 0.5);
    const double col = std::floor(shifted);
    const double u = shifted - col;
    const double v = (p.y - kFloorY) / brickH - row;
    const double mortar = 0.06;
    const bool inMortar = u < mortar * 0.5 || v < mortar;
    if (inMortar) {
        return {0.025, 0.025, 0.03};
    }
    const double tint = Hash(static_cast<std::int64_t>(col), static_cast<std::int64_t>(row));
    const double grain = ValueNoise(p.x * 90.0, p.y * 90.0);
    const Rgb base = MixRgb({0.075, 0.05, 0.055}, {0.06, 0.07, 0.09}, tint);
    return Scale(base, 0.8 + 0.25 * grain);
}

}  // namespace

bool ParseDemoClipKind(const std::string& name, DemoClipKind* kind) {
    if (name == "figure") {
        *kind = DemoClipKind::kFigure;
        return true;
    }
    if (name == "backdrop") {
        *kind = DemoClipKind::kBackdrop;
        return true;
    }
    return false;
}

const char* DemoClipName(DemoClipKind kind) {
    return kind == DemoClipKind::kFigure ? "figure" : "backdrop";
}

FigurePose PoseAt(int frame) {
    const int f = ((frame % kDemoClipPeriod) + kDemoClipPeriod) % kDemoClipPeriod;
    int s = kSegmentCount - 1;
    while (kTimeline[s].start > f) {
        --s;
    }
    const Segment& seg = kTimeline[s];
    const int end = s + 1 < kSegmentCount ? kTimeline[s + 1].start : kDemoClipPeriod;
    const double t = static_cast<double>(f - seg.start) / static_cast<double>(end - seg.start);

    FigurePose pose;
    pose.centerX = Mix(seg.x0, seg.x1, t);
    pose.facing = std::fmod(Mix(seg.facing0, seg.facing1, Smooth(t)), 2.0 * kPi);
    pose.armRaise = Mix(seg.arm0, seg.arm1, Smooth(t));
    pose.strideAmount = seg.walking ? 1.0 : 0.0;
    // Two steps in 15 frames (a brisk walk at 30 frames a second).
    pose.stride = seg.walking ? static_cast<double>(f - seg.start) * 2.0 * kPi / 15.0 : 0.0;
    return pose;
}

fxhost::ImageRGBA8 DrawDemoFrame(DemoClipKind kind, int frame, int width, int height) {
    if (width < 1 || height < 1) {
        return {};
    }
    fxhost::ImageRGBA8 image(width, height);
    const FigurePose pose = PoseAt(frame);
    const Body body = PoseBody(pose);
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    const double feetX = pose.centerX * aspect;
    const double pixel = 1.0 / static_cast<double>(height);
    auto to8 = [](double v) {
        return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Vec2 p{(x + 0.5) * pixel, (y + 0.5) * pixel};
            Pm c = FigureAt(p, body, feetX, pixel);
            if (kind == DemoClipKind::kBackdrop) {
                const Rgb wall = WallAt(p);
                c.r += wall.r * (1.0 - c.a);
                c.g += wall.g * (1.0 - c.a);
                c.b += wall.b * (1.0 - c.a);
                c.a = 1.0;
            }
            std::uint8_t* out = image.At(x, y);
            out[3] = to8(c.a);
            // Premultiplied: no channel may exceed alpha after rounding.
            out[0] = std::min(to8(c.r), out[3]);
            out[1] = std::min(to8(c.g), out[3]);
            out[2] = std::min(to8(c.b), out[3]);
        }
    }
    return image;
}

}  // namespace render
