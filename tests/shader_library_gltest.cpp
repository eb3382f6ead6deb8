// The common shader library and the safe-math library, evaluated on the GPU and compared with
// hand-worked values.
//
// Hash, noise and lighting cases compare with the same formulas worked out on the CPU.
//
// One table of cases, one draw: a test effect's main writes case i into pixel column i of a
// float target, and each group of cases is checked from that single read-back. The program is
// the real assembly of a test effect (kit prelude, switch block, globals, safe-math library,
// rewritten common library, the case text, the wrapper main), so the cases also run through
// the rewrite as effect code does.
//
// Sections: the formulas on the CPU; the case table; the inputs (textures and uniforms);
// drawing the table; checks by group.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fx_base.h"
#include "fxhost/framebuffer.h"
#include "fxhost/image.h"
#include "fxhost/textures.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "support/gl_test_env.h"

namespace {

struct Vec4 {
    float x, y, z, w;
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

// ---------------------------------------------------------------- the formulas, worked on the CPU
// Worked out from the formulas the library is meant to compute, independently of its GLSL, so a
// constant, a swizzle or an operator that drifts in the shader text shows up as a mismatch.
// Hashes and noise run in float with the shader's order of operations, because fract() of a
// product magnifies rounding; the lighting runs in double.

namespace formula {

float Fract(float x) { return x - std::floor(x); }

float Hash11(float p) {
    p = Fract(p * 0.1031f);
    p = p * (p + 33.33f);
    p = p * (p + p);
    return Fract(p);
}

// q = fract(p.xyx * k); q += dot(q, q[a, b, c] + 33.33)
void HashSeed(float px, float py, const float k[3], const int swz[3], float q[3]) {
    const float in[3] = {px, py, px};
    for (int i = 0; i < 3; ++i) q[i] = Fract(in[i] * k[i]);
    float d = 0.0f;
    for (int i = 0; i < 3; ++i) d += q[i] * (q[swz[i]] + 33.33f);
    for (int i = 0; i < 3; ++i) q[i] += d;
}

float Hash21(float px, float py) {
    const float k[3] = {0.1031f, 0.1031f, 0.1031f};
    const int yzx[3] = {1, 2, 0};
    float q[3];
    HashSeed(px, py, k, yzx, q);
    return Fract((q[0] + q[1]) * q[2]);
}

Vec4 Hash22(float px, float py) {
    const float k[3] = {0.1031f, 0.1030f, 0.0973f};
    const int yzx[3] = {1, 2, 0};
    float q[3];
    HashSeed(px, py, k, yzx, q);
    return {Fract((q[0] + q[1]) * q[2]), Fract((q[0] + q[2]) * q[1]), 0, 0};
}

Vec4 Hash32(float px, float py) {
    const float k[3] = {0.1031f, 0.1030f, 0.0973f};
    const int yxz[3] = {1, 0, 2};
    float q[3];
    HashSeed(px, py, k, yxz, q);
    return {Fract((q[0] + q[1]) * q[2]), Fract((q[0] + q[2]) * q[1]),
            Fract((q[1] + q[2]) * q[0]), 0};
}

float Mixf(float a, float b, float t) { return a + (b - a) * t; }

float VNoise(float px, float py) {
    const float ix = std::floor(px), iy = std::floor(py);
    const float fx = px - ix, fy = py - iy;
    const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
    return Mixf(Mixf(Hash21(ix, iy), Hash21(ix + 1.0f, iy), ux),
                Mixf(Hash21(ix, iy + 1.0f), Hash21(ix + 1.0f, iy + 1.0f), ux), uy);
}

float Fbm2(float px, float py) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    float sum = 0.0f, amp = 0.5f;
    for (int k = 0; k < 5; ++k) {
        sum += amp * VNoise(px, py);
        // rot2(a) has columns (cos, sin) and (-sin, cos)
        const float rx = c * px - s * py, ry = s * px + c * py;
        px = rx * 2.03f + 11.7f;
        py = ry * 2.03f + 11.7f;
        amp *= 0.5f;
    }
    return sum / 0.96875f;
}

double M289(double x) { return x - std::floor(x / 289.0) * 289.0; }
double Perm(double x) { return M289((34.0 * x + 1.0) * x); }

// 3D simplex noise, corner by corner (the shader does the four corners as vec4 lanes).
double SNoise(double vx, double vy, double vz) {
    const double v[3] = {vx, vy, vz};
    const double s = (vx + vy + vz) / 3.0;
    double i[3], x0[3];
    for (int k = 0; k < 3; ++k) i[k] = std::floor(v[k] + s);
    const double t = (i[0] + i[1] + i[2]) / 6.0;
    for (int k = 0; k < 3; ++k) x0[k] = v[k] - i[k] + t;
    // g = step(x0.yzx, x0.xyz); l = 1 - g; i1 = min(g, l.zxy); i2 = max(g, l.zxy)
    double g[3], l[3], i1[3], i2[3];
    for (int k = 0; k < 3; ++k) g[k] = x0[k] < x0[(k + 1) % 3] ? 0.0 : 1.0;
    for (int k = 0; k < 3; ++k) l[k] = 1.0 - g[k];
    for (int k = 0; k < 3; ++k) {
        const double lz = l[(k + 2) % 3];
        i1[k] = std::min(g[k], lz);
        i2[k] = std::max(g[k], lz);
    }
    const double* offs[4] = {nullptr, i1, i2, nullptr};
    double corner[4][3];
    for (int k = 0; k < 3; ++k) {
        corner[0][k] = x0[k];
        corner[1][k] = x0[k] - i1[k] + 1.0 / 6.0;
        corner[2][k] = x0[k] - i2[k] + 1.0 / 3.0;
        corner[3][k] = x0[k] - 0.5;
    }
    for (int k = 0; k < 3; ++k) i[k] = M289(i[k]);
    double sum = 0.0;
    for (int c = 0; c < 4; ++c) {
        double o[3];
        for (int k = 0; k < 3; ++k) o[k] = c == 0 ? 0.0 : c == 3 ? 1.0 : offs[c][k];
        const double p = Perm(Perm(Perm(i[2] + o[2]) + i[1] + o[1]) + i[0] + o[0]);
        // The float value of the literal: it lies just above 1/7, so j * n of a multiple of 7
        // floors to the multiple itself, as on the GPU (the double literal floors one lower).
        const double n = static_cast<double>(0.142857142857f);
        const double j = p - 49.0 * std::floor(p * n * n);
        const double xq = std::floor(j * n);
        const double yq = std::floor(j - 7.0 * xq);
        const double x = xq * 2.0 * n + (0.5 * n - 1.0);
        const double y = yq * 2.0 * n + (0.5 * n - 1.0);
        const double h = 1.0 - std::fabs(x) - std::fabs(y);
        // a = b + s * sh with s = floor(b) * 2 + 1 and sh = -1 where h <= 0
        const double sh = h <= 0.0 ? -1.0 : 0.0;
        const double ax = x + (std::floor(x) * 2.0 + 1.0) * sh;
        const double ay = y + (std::floor(y) * 2.0 + 1.0) * sh;
        const double len2 = ax * ax + ay * ay + h * h;
        const double nrm = 1.79284291400159 - 0.85373472095314 * len2;
        const double* xc = corner[c];
        const double m = std::max(0.6 - (xc[0] * xc[0] + xc[1] * xc[1] + xc[2] * xc[2]), 0.0);
        sum += m * m * m * m * nrm * (ax * xc[0] + ay * xc[1] + h * xc[2]);
    }
    return 42.0 * sum;
}

double Fbm3(double x, double y, double z) {
    double sum = 0.0, amp = 0.5;
    for (int k = 0; k < 4; ++k) {
        sum += amp * SNoise(x, y, z);
        x = x * 2.02 + 5.1;
        y = y * 2.02 + 1.7;
        z = z * 2.02 + 9.3;
        amp *= 0.5;
    }
    return 0.5 + 0.5 * sum / 0.9375;
}

// ---- lighting, on the test mask field (see FLAT / EDGE below)
struct D3 {
    double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, D3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
D3 operator+(D3 a, double s) { return {a.x + s, a.y + s, a.z + s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Norm(D3 a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
D3 MixD(D3 a, D3 b, double t) { return a + (b - a) * t; }
double Clampd(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }
double Smooth(double a, double b, double x) {
    const double t = Clampd((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The test mask field: 64 texels wide, identical rows; texels 0..31 hold (1, 1, 1, 0.5), the
// others 0. Linear filtering and clamp-to-edge along x; y never matters.
struct F4 {
    double r, g, b, a;
};
F4 Field(double u) {
    const double f = std::min(std::max(u, 0.0), 1.0) * 64.0 - 0.5;
    const double x0 = std::floor(f), w = f - x0;
    auto texel = [](double x) {
        const int i = static_cast<int>(std::min(std::max(x, 0.0), 63.0));
        return i < 32 ? 1.0 : 0.0;
    };
    const double m = texel(x0) * (1.0 - w) + texel(x0 + 1.0) * w;
    return {m, m, m, m * 0.5};
}
constexpr double kFieldTexelX = 1.0 / 64.0;

Vec4 V(D3 c, double w) {
    return {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
            static_cast<float>(w)};
}

// vol3D at (u, any y) of the test field; y differences are 0 there
Vec4 Vol3D(D3 col, double u, double amt) {
    const double ex = 2.0 * kFieldTexelX;
    const F4 F = Field(u), Fx1 = Field(u + ex), Fx0 = Field(u - ex);
    const double gB = Fx1.b * 0.65 + Fx1.g * 0.35 - Fx0.b * 0.65 - Fx0.g * 0.35;
    const double gL = (Fx1.a - Fx0.a) * (F.r >= 0.2 ? 1.0 : 0.0);
    const double gM = Fx1.r - Fx0.r;
    const D3 N = Norm({-(gB * 7.0 + gM * 1.2 + gL * 1.8), 0.0, 1.0});
    const D3 Ld = Norm({-0.45, 0.55, 0.7});
    const D3 H = Norm(Ld + D3{0, 0, 1});
    const double flatD = 0.3 + Ld.z;
    const double flatS = std::pow(H.z, 40.0);
    const double dif = (0.3 + Clampd(Dot(N, Ld), 0, 1)) / flatD;
    const double rim = std::pow(1.0 - Clampd(N.z, 0, 1), 1.6);
    const double spc = std::max(std::pow(Clampd(Dot(N, H), 0, 1), 40.0) - flatS, 0.0);
    const double ao = F.b > 0.98 ? 1.0 : Smooth(0.0, 0.6, F.b) * 0.45 + 0.55;
    const D3 lit = col * (dif * ao) + (col * 0.6 + 0.4) * (rim * 0.7) + D3{1, 1, 1} * (spc * 0.55);
    return V(MixD(col, lit, amt * Smooth(0.02, 0.25, F.r + F.g * 0.5)), 0.0);
}

// make3DPM's body layer (edge and shadow 0, body at rest) at (u, any y) of the test field
Vec4 Make3DBody(D3 pm, double a, double u, double relief) {
    const double ex = 2.0 * kFieldTexelX;
    const F4 F = Field(u), Fx1 = Field(u + ex), Fx0 = Field(u - ex);
    const double gB = Fx1.b * 0.65 + Fx1.g * 0.35 - Fx0.b * 0.65 - Fx0.g * 0.35;
    const double gL = (Fx1.a - Fx0.a) * (F.r >= 0.2 ? 1.0 : 0.0);
    const D3 N = Norm({-(gB * 7.5 + gL * 2.2) * relief, 0.0, 1.0});
    const D3 c = pm * (1.0 / a);
    const double cm = std::max(c.x, std::max(c.y, c.z));
    const D3 hueC = c * (1.0 / cm);
    const D3 Lk = Norm({-0.45, 0.62, 0.62});
    const D3 Lr = Norm({0.75, 0.25, -0.35});
    const D3 Lf = Norm({0.5, -0.3, 0.8});
    const double dk = std::max(Dot(N, Lk), 0.0);
    const double df = std::max(Dot(N, Lf), 0.0);
    const double wrapR = Clampd((Dot(N, Lr) + 0.55) / 1.55, 0, 1);
    const double fres = std::pow(1.0 - std::max(N.z, 0.0), 2.5);
    const D3 Hk = Norm(Lk + D3{0, 0, 1});
    const double coat = std::pow(std::max(Dot(N, Hk), 0.0), 110.0);
    const double broad = std::pow(std::max(Dot(N, Hk), 0.0), 14.0);
    const double ao = 0.55 + (1.0 - 0.55) * Smooth(0.45, 0.92, F.b);
    D3 lit = c * ((D3{1.0, 0.96, 0.9} * dk + D3{0.75, 0.85, 1.0} * (df * 0.28)) + 0.4) * ao +
             D3{1.0, 0.97, 0.92} * (coat * 0.95 + broad * 0.18) +
             MixD({0.65, 0.8, 1.0}, hueC, 0.65) * (fres * wrapR * 0.9);
    lit = {1.0 - std::exp(-lit.x * 1.7), 1.0 - std::exp(-lit.y * 1.7),
           1.0 - std::exp(-lit.z * 1.7)};
    const double y = Dot(lit, {0.299, 0.587, 0.114});
    lit = MixD({y, y, y}, lit, 1.18);
    return V(MixD(c, lit, Clampd(relief * 1.1, 0, 1)) * a, a);
}

// make3DPM's shadow alone (transparent effect, no edge): the alpha of the black layer
double Make3DShadowAlpha(double u, double shadow) {
    const double sh = Smooth(0.05, 0.55, Field(u - 0.02).b) * 0.55 +
                      Smooth(0.3, 0.6, Field(u - 0.004).b) * 0.35;
    return Clampd(sh * shadow, 0.0, 0.9);
}

// rimTube3 without lumps at (u, any y) of the test field
Vec4 RimTube(double u, double width, D3 c0, D3 c1, D3 hi, double gloss, double inset) {
    const double hw = 0.05 + 0.14 * width;
    const double cb = 0.5 + inset * 0.2;
    const double w = 1.0 - std::fabs(Field(u).b - cb) / hw;
    if (w <= 0.0) return {0, 0, 0, 0};
    const double e = 1.5 * kFieldTexelX;
    const double wx = std::fabs(Field(u + e).b - cb) - std::fabs(Field(u - e).b - cb);
    const double prof = std::sqrt(Clampd(w, 0, 1));
    const D3 N = Norm({wx / hw * 5.0 / std::max(prof, 0.2), 0.0, 1.0});
    const D3 Ld = Norm({-0.4, 0.6, 0.7});
    const double df = std::max(Dot(N, Ld), 0.0);
    // reflect(-Ld, N).z = -Ld.z + 2 dot(N, Ld) N.z
    const double sp =
        std::pow(std::max(-Ld.z + 2.0 * Dot(N, Ld) * N.z, 0.0), 20.0 + 60.0 * gloss);
    const double fr = (1.0 - N.z) * (1.0 - N.z);
    const D3 col =
        MixD(c0, c1, df) * (0.45 + 0.7 * df) + hi * (sp * (0.4 + gloss)) + c1 * (fr * 0.35);
    const double al = Smooth(0.0, 0.15, w);
    return V(col * al, al);
}

}  // namespace formula

// ---------------------------------------------------------------- the case table

enum class Check {
    kNear,     // every component within `tolerance` of `expected`
    kWithin,   // every component in expected..upper
    kDiffers,  // some component differs from `expected` by more than `tolerance`
};

struct LibraryCase {
    const char* group;
    const char* name;
    const char* expression;  // GLSL, evaluates to vec4
    Check check;
    Vec4 expected;
    Vec4 upper;
    float tolerance;
};

LibraryCase Near(const char* group, const char* name, const char* expression, Vec4 expected,
                 float tolerance) {
    return {group, name, expression, Check::kNear, expected, {0, 0, 0, 0}, tolerance};
}
LibraryCase Within(const char* group, const char* name, const char* expression, Vec4 lower,
                   Vec4 upper) {
    return {group, name, expression, Check::kWithin, lower, upper, 0.0f};
}
LibraryCase Differs(const char* group, const char* name, const char* expression, Vec4 from,
                    float by) {
    return {group, name, expression, Check::kDiffers, from, {0, 0, 0, 0}, by};
}

// Tolerances.
// Values returned unchanged or fetched from a float texture without filtering: bit exact.
constexpr float kExact = 0.0f;
// A handful of float operations on values of order 1 (float epsilon 1.2e-7, plus llvmpipe's
// freedom to fuse multiply-adds): well inside 1e-5.
constexpr float kArith = 1e-5f;
// exp/log/pow/atan/sin/cos are approximations with a few ulps of error in GLSL; values of
// order 1 stay inside 1e-4.
constexpr float kTranscendental = 1e-4f;
// log of 1e-30 is about -69 and log2 about -100: the same few-ulp error relative to that size.
constexpr float kLargeLog = 2e-3f;
// Hashes end in fract() of a product of order 1e4, whose float step is about 2e-3, so one
// rounding step that differs (a fused multiply-add, a reordered product) moves them by up to
// tenths. The library computes them and the value noise built on them under `precise`, step by
// step as written, so every driver gives the CPU's float result exactly.
constexpr float kHash = 0.0f;
// Lighting and simplex noise: pow/exp/normalize approximations against double, values of order
// 1 (the gradients of order 20, relative error alike). Measured on llvmpipe: below 2e-6.
constexpr float kLighting = 2e-4f;

const float kPi = 3.14159265358979f;
const float kLog1e30 = static_cast<float>(std::log(1e-30));
const float kLog2of1e30 = static_cast<float>(std::log2(1e-30));

// Positions on the test mask field (64 x 4 texels): the left half is a flat person (every
// channel constant, wide mask 1), the right half empty, and x = 0.5 lies exactly on the edge
// where bilinear filtering gives the mean of both halves.
#define FLAT "vec2(0.2, 0.5)"
#define EDGE "vec2(0.5, 0.5)"
#define EMPTY "vec2(0.85, 0.5)"
#define GRAD "vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(1.0)"
#define TUBE_COLOURS "vec3(0.1, 0.2, 0.3), vec3(0.6, 0.7, 0.8), vec3(1.0)"

const std::vector<LibraryCase>& Cases() {
    static const std::vector<LibraryCase> kCases = {
        // ---- safe math at the inputs the guards exist for
        Near("safe math", "fxSqrt of negatives is 0",
             "vec4(fxSqrt(-1.0), fxSqrt(4.0), fxSqrt(vec2(-4.0, 9.0)))", {0, 2, 0, 3}, kArith),
        Near("safe math", "fxPow of zero and negative bases",
             "vec4(fxPow(0.0, 0.5), fxPow(-8.0, 1.0 / 3.0), fxPow(2.0, 3.0), "
             "fxPow(vec3(-1.0), vec3(0.5)).x)",
             {0, 0, 8, 0}, 1e-3f /* pow(2, 3) runs through exp2 and log2 */),
        Near("safe math", "fxLog and fxLog2 of 0 are finite",
             "vec4(fxLog(0.0), fxLog2(0.0), fxLog(vec3(1.0)).x, fxLog2(vec3(8.0)).y)",
             {kLog1e30, kLog2of1e30, 0, 3}, kLargeLog),
        Near("safe math", "fxAtan at the origin is 0",
             "vec4(fxAtan(0.0, 0.0), fxAtan(1.0, 0.0), fxAtan(0.0, -1.0), fxAtan(1.0))",
             {0, kPi / 2, kPi, kPi / 4}, kTranscendental),
        Near("safe math", "fxNormalize of zero vectors",
             "vec4(fxNormalize(vec3(0.0)), "
             "length(fxNormalize(vec2(0.0))) + length(fxNormalize(vec4(0.0))))",
             {0, 0, 1, 0}, kExact),
        Near("safe math", "fxNormalize of non-zero vectors",
             "vec4(fxNormalize(vec3(3.0, 0.0, 4.0)), fxNormalize(vec2(0.0, -2.0)).y)",
             {0.6f, 0, 0.8f, -1}, kArith),
        Near("safe math", "fxSmoothstep with equal edges is a step",
             "vec4(fxSmoothstep(0.5, 0.5, 0.4), fxSmoothstep(0.5, 0.5, 0.5), "
             "fxSmoothstep(0.5, 0.5, 0.6), fxSmoothstep(0.0, 1.0, 0.25))",
             {0, 1, 1, 0.15625f}, kArith),
        Near("safe math", "fxSmoothstep vector forms",
             "vec4(fxSmoothstep(0.3, 0.3, vec3(0.2, 0.3, 0.4)), "
             "fxSmoothstep(vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.25, 0.5)).x)",
             {0, 1, 1, 0.84375f}, kArith),
        // Written with the plain built-ins, as effect code is; uNeg is -1 at run time. Without
        // the rewrite each would be NaN or -infinity.
        Near("safe math", "plain built-in calls in effect code are the guarded ones",
             "vec4(sqrt(uNeg), pow(uNeg, 0.5), log(uNeg + 1.0), atan(uNeg + 1.0, uNeg + 1.0))",
             {0, 0, kLog1e30, 0}, kLargeLog),

        // ---- premultiplied output
        Near("output", "safePM limits colour to alpha", "safePM(vec4(0.5, 0.8, 0.2, 0.4))",
             {0.4f, 0.4f, 0.2f, 0.4f}, kExact),
        Near("output", "safePM clamps to 0..1", "safePM(vec4(-0.5, 0.3, 2.0, 1.5))",
             {0, 0.3f, 1, 1}, kExact),
        Near("output", "safePM of a NaN component is transparent black",
             "safePM(vec4(0.5, uNaN, 0.2, 0.4)) + safePM(vec4(0.1, 0.1, 0.1, uNaN))",
             {0, 0, 0, 0}, kExact),
        Near("output", "safePM of an infinite component is transparent black",
             "safePM(vec4(uInf, 0.1, 0.1, 0.5)) + safePM(vec4(0.1, 0.1, 0.1, -uInf))",
             {0, 0, 0, 0}, kExact),
        Near("output", "outPM clamps colour and coverage", "outPM(vec3(2.0, 0.5, -1.0), 1.5)",
             {1, 0.5f, 0, 1}, kExact),
        Near("output", "outPM premultiplies",
             "outPM(vec3(0.5, 1.0, 0.25), 0.5) + outPM(vec3(0.5), -1.0)",
             {0.25f, 0.5f, 0.125f, 0.5f}, kArith),
        Near("output", "over with an opaque top is the top",
             "over(vec4(0.2, 0.3, 0.4, 1.0), vec4(0.9))", {0.2f, 0.3f, 0.4f, 1}, kExact),
        Near("output", "over with a half-covering top",
             "over(vec4(0.25, 0.0, 0.0, 0.5), vec4(0.0, 0.5, 0.0, 0.5))",
             {0.25f, 0.25f, 0, 0.75f}, kArith),
        Near("output", "hudOver of nothing over nothing keeps col and alpha 0",
             "hudOverCase(vec3(0.3, 0.6, 0.9), 0.0, vec4(0.0))", {0.3f, 0.6f, 0.9f, 0}, kExact),
        Near("output", "hudOver of a half overlay over an opaque colour",
             "hudOverCase(vec3(1.0, 0.0, 0.0), 1.0, vec4(0.0, 0.5, 0.0, 0.5))",
             {0.5f, 0.5f, 0, 1}, kArith),

        // ---- colour; t is multiplied by 3, so the stops sit at t = 0, 1/3, 2/3 and 1
        Near("colour", "grad4 below 0 is a", "vec4(grad4(-0.5, " GRAD "), 0.0)", {1, 0, 0, 0},
             kExact),
        Near("colour", "grad4 at 0 is a", "vec4(grad4(0.0, " GRAD "), 0.0)", {1, 0, 0, 0},
             kExact),
        Near("colour", "grad4 at 1 is d", "vec4(grad4(1.0, " GRAD "), 0.0)", {1, 1, 1, 0},
             kExact),
        Near("colour", "grad4 above 1 is d", "vec4(grad4(7.0, " GRAD "), 0.0)", {1, 1, 1, 0},
             kExact),
        Near("colour", "grad4 between a and b", "vec4(grad4(1.0 / 6.0, " GRAD "), 0.0)",
             {0.5f, 0.5f, 0, 0}, kArith),
        Near("colour", "grad4 between b and c", "vec4(grad4(0.5, " GRAD "), 0.0)",
             {0, 0.5f, 0.5f, 0}, kArith),
        Near("colour", "grad4 between c and d", "vec4(grad4(5.0 / 6.0, " GRAD "), 0.0)",
             {0.5f, 0.5f, 1, 0}, kArith),
        Near("colour", "hex of 0xFF8000", "vec4(hex(16744448), 0.0)",
             {1, 128.0f / 255.0f, 0, 0}, kArith),
        Near("colour", "hex of 0x123456", "vec4(hex(0x123456), 0.0)",
             {18.0f / 255.0f, 52.0f / 255.0f, 86.0f / 255.0f, 0}, kArith),
        Near("colour", "luma weights",
             "vec4(luma(vec3(1.0, 0.0, 0.0)), luma(vec3(0.0, 1.0, 0.0)), "
             "luma(vec3(0.0, 0.0, 1.0)), luma(vec3(1.0)))",
             {0.299f, 0.587f, 0.114f, 1}, kArith),

        // ---- coordinates; `resolution` is 1920 x 1080
        Near("coordinates", "ASPECT and PX of a 1920 x 1080 pass", "vec4(ASPECT(), PX(), 0.0, 0.0)",
             {1920.0f / 1080.0f, 1.0f / 1080.0f, 0, 0}, kArith),
        Near("coordinates", "toUV undoes toP",
             "vec4(toUV(toP(vec2(0.3, 0.7))), toP(vec2(0.3, 0.7)))",
             {0.3f, 0.7f, 0.3f * 1920.0f / 1080.0f, 0.7f}, kArith),
        Near("coordinates", "rot2 turns counter-clockwise",
             "vec4(rot2(PI * 0.5) * vec2(1.0, 0.0), rot2(PI) * vec2(0.0, 1.0))", {0, 1, 0, -1},
             kTranscendental),

        // ---- hashes and noise: (smallest, largest) over many inputs. Besides staying in
        // 0..1, a usable hash reaches near both ends over 576 inputs.
        Within("noise", "hash11 stays in 0..1", "hashRange(0)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "hash21 stays in 0..1", "hashRange(1)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "hash22 stays in 0..1", "hashRange(2)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "hash32 stays in 0..1", "hashRange(3)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "fbm2 stays in 0..1 over a grid", "fbm2Range()", {0, 0.5f, 0, 0},
               {0.5f, 1, 0, 0}),

        // ---- buffers; echoTex0..3 hold red 0.1, 0.2, 0.3, 0.4, and the 3 x 2 state (and
        // pre-pass) texture holds (x, y, 10 + x + 3y, 1) at texel (x, y)
        Near("buffers", "echoAt 0..3 read echoTex0..3",
             "vec4(echoAt(0, vec2(0.5)).r, echoAt(1, vec2(0.5)).r, echoAt(2, vec2(0.5)).r, "
             "echoAt(3, vec2(0.5)).r)",
             {0.1f, 0.2f, 0.3f, 0.4f}, kArith),
        Near("buffers", "echoAt of any other index reads echoTex3",
             "vec4(echoAt(5, vec2(0.5)).r, echoAt(-1, vec2(0.5)).r, echoAt(4, vec2(0.5)).r, "
             "echoAt(-100, vec2(2.0)).r)",
             {0.4f, 0.4f, 0.4f, 0.4f}, kArith),
        Near("buffers", "stateCell at (1, 1) is the top-right texel", "stateCell(vec2(1.0))",
             {2, 1, 15, 1}, kExact),
        Near("buffers", "stateCell at (0, 0) is the bottom-left texel", "stateCell(vec2(0.0))",
             {0, 0, 10, 1}, kExact),
        Near("buffers", "stateCell clamps each axis", "stateCell(vec2(-0.5, 2.0))",
             {0, 1, 13, 1}, kExact),
        Near("buffers", "stateCell truncates", "stateCell(vec2(0.5, 0.49))", {1, 0, 11, 1},
             kExact),
        Near("buffers", "preCell at (1, 1) is the top-right texel", "preCell(vec2(1.0))",
             {2, 1, 15, 1}, kExact),

        // ---- input; the 1 x 1 input is (5e-5, 3e-5, 0, 5e-5) and Scope is "Full Frame"
        Near("input", "srcRGB is black where alpha is at most 1e-4",
             "vec4(srcRGB(vec2(0.5)), srcPM(vec2(0.5)).a * 1e4)", {0, 0, 0, 0.5f}, kArith),
        Near("input", "maskAt is 1 everywhere for Full Frame",
             "vec4(maskAt(vec2(0.5)), maskAt(vec2(-3.0, 7.0)), 0.0, 0.0)", {1, 1, 0, 0},
             kExact),

        // ---- Studio 3D
        Near("studio 3D", "vol3D at strength 0.001 returns its input",
             "vec4(vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", 0.001), 0.0)", {0.2f, 0.5f, 0.8f, 0},
             kExact),
        Near("studio 3D", "vol3D at strength 0 or below returns its input",
             "vec4(vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", 0.0).xy, "
             "vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", -1.0).yz)",
             {0.2f, 0.5f, 0.5f, 0.8f}, kExact),
        // The control for the two cases above: at the edge the relighting does change colour.
        Differs("studio 3D", "vol3D relights at the field edge",
                "vec4(vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", 0.5), 0.0)", {0.2f, 0.5f, 0.8f, 0},
                0.01f),
        Near("studio 3D", "vol3D over a flat field keeps the colour",
             "vec4(vol3D(vec3(0.2, 0.5, 0.8), " FLAT ", 1.0), 0.0)", {0.2f, 0.5f, 0.8f, 0},
             kArith),
        Near("studio 3D", "vol3DPM over a flat field keeps the colour",
             "vol3DPM(vec4(0.1, 0.25, 0.4, 0.5), " FLAT ", 1.0)", {0.1f, 0.25f, 0.4f, 0.5f},
             kArith),
        Near("studio 3D", "make3DPM of nothing with no person near is transparent",
             "make3DPM(vec4(0.0), " EMPTY ", 0.9, 0.6, 0.7)", {0, 0, 0, 0}, kArith),
        Near("studio 3D", "rimTube3 of width 0.001 is transparent",
             "rimTube3(" EDGE ", 0.001, " TUBE_COLOURS ", 0.9, 0.0, 0.0)", {0, 0, 0, 0},
             kExact),
        Near("studio 3D", "rimTube3 of width 0 is transparent",
             "rimTube3(" EDGE ", 0.0, " TUBE_COLOURS ", 0.9, 0.0, 0.0)", {0, 0, 0, 0}, kExact),
        // The control: on its iso-line (wide mask 0.5, inset 0, no lumps) the tube is opaque.
        Near("studio 3D", "rimTube3 is opaque on its centre line",
             "vec4(rimTube3(" EDGE ", 0.5, " TUBE_COLOURS ", 0.9, 0.0, 0.0).a)", {1, 1, 1, 1},
             kArith),

        // ---- the formulas, worked on the CPU above
        Near("formulas", "hash11", "vec4(hash11(1.7), hash11(42.5), hash11(-3.25), hash11(1000.3))",
             {formula::Hash11(1.7f), formula::Hash11(42.5f), formula::Hash11(-3.25f),
              formula::Hash11(1000.3f)},
             kHash),
        Near("formulas", "hash21",
             "vec4(hash21(vec2(1.7, 2.3)), hash21(vec2(-13.25, 41.5)), hash21(vec2(100.5, 7.75)), "
             "hash21(vec2(3.0, 5.0)))",
             {formula::Hash21(1.7f, 2.3f), formula::Hash21(-13.25f, 41.5f),
              formula::Hash21(100.5f, 7.75f), formula::Hash21(3.0f, 5.0f)},
             kHash),
        Near("formulas", "hash22", "vec4(hash22(vec2(1.7, 2.3)), hash22(vec2(-13.25, 41.5)))",
             {formula::Hash22(1.7f, 2.3f).x, formula::Hash22(1.7f, 2.3f).y,
              formula::Hash22(-13.25f, 41.5f).x, formula::Hash22(-13.25f, 41.5f).y},
             kHash),
        Near("formulas", "hash32", "vec4(hash32(vec2(1.7, 2.3)), hash32(vec2(-13.25, 41.5)).x)",
             {formula::Hash32(1.7f, 2.3f).x, formula::Hash32(1.7f, 2.3f).y,
              formula::Hash32(1.7f, 2.3f).z, formula::Hash32(-13.25f, 41.5f).x},
             kHash),
        Near("formulas", "vnoise and fbm2",
             "vec4(vnoise(vec2(3.3, 7.6)), vnoise(vec2(-2.45, 0.8)), fbm2(vec2(1.3, 2.7)), "
             "fbm2(vec2(-4.1, 0.35)))",
             {formula::VNoise(3.3f, 7.6f), formula::VNoise(-2.45f, 0.8f),
              formula::Fbm2(1.3f, 2.7f), formula::Fbm2(-4.1f, 0.35f)},
             kHash),
        Near("formulas", "snoise and fbm3",
             "vec4(snoise(vec3(0.3, 1.7, 2.9)), snoise(vec3(-5.2, 3.1, 0.4)), "
             "fbm3(vec3(0.3, 1.7, 2.9)), fbm3(vec3(1.1, -2.2, 3.3)))",
             {static_cast<float>(formula::SNoise(0.3, 1.7, 2.9)),
              static_cast<float>(formula::SNoise(-5.2, 3.1, 0.4)),
              static_cast<float>(formula::Fbm3(0.3, 1.7, 2.9)),
              static_cast<float>(formula::Fbm3(1.1, -2.2, 3.3))},
             kLighting),
        // Central differences 1.5 texels either side of the edge read 0 and the full value:
        // (0 - 1) / (2 x 1.5 / 64) for the mask, half that for the luma; the rows are equal.
        Near("formulas", "fieldGrad across the mask edge",
             "vec4(fieldGrad(" EDGE ", 0), fieldGrad(" EDGE ", 3))",
             {-64.0f / 3.0f, 0, -32.0f / 3.0f, 0}, kLighting),
        Near("formulas", "vol3D at the mask edge",
             "vec4(vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", 1.0), 0.0)",
             formula::Vol3D({0.2, 0.5, 0.8}, 0.5, 1.0), kLighting),
        Near("formulas", "make3DPM body layer at the mask edge",
             "make3DPM(vec4(0.3, 0.2, 0.1, 0.5), " EDGE ", 0.9, 0.0, 0.0)",
             formula::Make3DBody({0.3, 0.2, 0.1}, 0.5, 0.5, 0.9), kLighting),
        // Drop shadow half in, contact shadow out; the same at double strength hits the 0.9
        // cap; contact shadow half in, drop shadow fully in.
        Near("formulas", "make3DPM shadows",
             "vec4(make3DPM(vec4(0.0), vec2(0.52, 0.5), 0.9, 0.0, 1.0).a, "
             "make3DPM(vec4(0.0), vec2(0.52, 0.5), 0.9, 0.0, 2.0).a, "
             "make3DPM(vec4(0.0), vec2(0.504, 0.5), 0.9, 0.0, 1.0).a, "
             "length(make3DPM(vec4(0.0), vec2(0.52, 0.5), 0.9, 0.0, 1.0).rgb))",
             {static_cast<float>(formula::Make3DShadowAlpha(0.52, 1.0)),
              static_cast<float>(formula::Make3DShadowAlpha(0.52, 2.0)),
              static_cast<float>(formula::Make3DShadowAlpha(0.504, 1.0)), 0},
             kLighting),
        // Wide mask 0.625 on the tube's centre level (inset 0.625), with 0 and 1 on either
        // side: a tilted normal. All filter weights are multiples of 1/8.
        Near("formulas", "rimTube3 on a slope of the wide mask",
             "rimTube3(vec2(0.498046875, 0.5), 1.0, " TUBE_COLOURS ", 0.9, 0.625, 0.0)",
             formula::RimTube(0.498046875, 1.0, {0.1, 0.2, 0.3}, {0.6, 0.7, 0.8}, {1, 1, 1}, 0.9,
                              0.625),
             kLighting),
        Near("formulas", "rimTube3 on a flat centre line",
             "rimTube3(" EDGE ", 0.5, " TUBE_COLOURS ", 0.9, 0.0, 0.0)",
             formula::RimTube(0.5, 0.5, {0.1, 0.2, 0.3}, {0.6, 0.7, 0.8}, {1, 1, 1}, 0.9, 0.0),
             kLighting),
    };
    return kCases;
}

// Helpers the cases call, then one branch per case.
std::string CaseShader() {
    std::ostringstream text;
    text << "// Library cases, one per pixel column. The wrapper's generic inertia would shift\n"
            "// the position this text never reads, so it is switched off: this text names\n"
            "// inertia on purpose.\n"
            "uniform float uNaN;\n"
            "uniform float uInf;\n"
            "uniform float uNeg;\n"
            "\n"
            "vec4 hudOverCase(vec3 col, float alpha, vec4 hud) {\n"
            "    hudOver(col, alpha, hud);\n"
            "    return vec4(col, alpha);\n"
            "}\n"
            "\n"
            "// smallest and largest value of one hash over 576 inputs, small and large\n"
            "vec4 hashRange(int which) {\n"
            "    float lo = 1e9;\n"
            "    float hi = -1e9;\n"
            "    for (int j = 0; j < 24; ++j) {\n"
            "        for (int i = 0; i < 24; ++i) {\n"
            "            float scale = (j % 3 == 0) ? 1000.0 : 1.0;\n"
            "            vec2 p = (vec2(i, j) - 12.0) * vec2(37.13, 29.71) * scale + "
            "vec2(0.37, 0.71);\n"
            "            vec4 h;\n"
            "            if (which == 0) h = vec4(hash11(p.x + p.y * 0.013));\n"
            "            else if (which == 1) h = vec4(hash21(p));\n"
            "            else if (which == 2) h = hash22(p).xyxy;\n"
            "            else h = hash32(p).xyzx;\n"
            "            lo = min(lo, min(min(h.x, h.y), min(h.z, h.w)));\n"
            "            hi = max(hi, max(max(h.x, h.y), max(h.z, h.w)));\n"
            "        }\n"
            "    }\n"
            "    return vec4(lo, hi, 0.0, 0.0);\n"
            "}\n"
            "\n"
            "// smallest and largest fbm2 over a 40 x 40 grid\n"
            "vec4 fbm2Range() {\n"
            "    float lo = 1e9;\n"
            "    float hi = -1e9;\n"
            "    for (int j = 0; j < 40; ++j) {\n"
            "        for (int i = 0; i < 40; ++i) {\n"
            "            float v = fbm2((vec2(i, j) - 20.0) * 1.37 + 0.5);\n"
            "            lo = min(lo, v);\n"
            "            hi = max(hi, v);\n"
            "        }\n"
            "    }\n"
            "    return vec4(lo, hi, 0.0, 0.0);\n"
            "}\n"
            "\n"
            "vec4 libraryCase(int c) {\n";
    const std::vector<LibraryCase>& cases = Cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        text << "    if (c == " << i << ") return " << cases[i].expression << ";\n";
    }
    text << "    return vec4(-12345.0);\n"
            "}\n"
            "\n"
            "void main() {\n"
            "    fragColor = libraryCase(int(gl_FragCoord.x));\n"
            "}\n";
    return text.str();
}

// The test effect: its own Motion_Sens keeps the motion reveal out of the wrapper, no 3D
// switch keeps Studio 3D out, so the wrapper only calls the case text.
class LibraryEffect : public FXBase {
public:
    LibraryEffect() {
        RegisterParam("Motion_Sens", 0.5f, 0.0f, 1.0f);
        SetupEffect(CaseShader(), orv::kNo3D, orv::kPresetFragment, orv::kScopeFullFrame);
    }
};

// ---------------------------------------------------------------- the inputs

struct Inputs {
    fxhost::HostTexture input, maskField, physField, state, echo[4];

    bool Create(std::string* error) {
        bool ok = input.Upload(fxhost::ImageRGBA32F(1, 1, 5e-5f, 3e-5f, 0.0f, 5e-5f), 0, 0,
                               {0, 0, 0, 0}, error);
        fxhost::ImageRGBA32F field(64, 4);
        for (int y = 0; y < field.height; ++y) {
            for (int x = 0; x < field.width / 2; ++x) {
                float* t = field.At(x, y);
                t[0] = t[1] = t[2] = 1.0f;
                t[3] = 0.5f;
            }
        }
        ok = ok && maskField.Upload(field, 0, 0, {0, 0, 0, 0}, error);
        // The body at rest: no velocity, no spring displacement.
        ok = ok && physField.Upload(fxhost::ImageRGBA32F(1, 1), 0, 0, {0, 0, 0, 0}, error);
        fxhost::ImageRGBA32F cells(3, 2);
        for (int y = 0; y < cells.height; ++y) {
            for (int x = 0; x < cells.width; ++x) {
                float* t = cells.At(x, y);
                t[0] = static_cast<float>(x);
                t[1] = static_cast<float>(y);
                t[2] = static_cast<float>(10 + x + 3 * y);
                t[3] = 1.0f;
            }
        }
        ok = ok && state.Upload(cells, 0, 0, {0, 0, 0, 0}, error);
        for (int k = 0; k < 4; ++k) {
            ok = ok && echo[k].Upload(fxhost::ImageRGBA32F(1, 1, 0.1f * (k + 1), 0.5f, 0.25f, 1.0f),
                                      0, 0, {0, 0, 0, 0}, error);
        }
        return ok;
    }

    void Release() {
        input.Release();
        maskField.Release();
        physField.Release();
        state.Release();
        for (fxhost::HostTexture& t : echo) t.Release();
    }
};

// Sampler, unit and texture; the units are those of the main pass.
struct Binding {
    const char* sampler;
    int unit;
    unsigned int texture;
};

// ---------------------------------------------------------------- drawing the table

struct TableResult {
    bool rendered = false;
    std::string error;
    fxhost::ImageRGBA32F pixels;
};

TableResult RenderTable() {
    TableResult result;
    const int columns = static_cast<int>(Cases().size());
    LibraryEffect effect;
    ffglex::ShaderProgram program;
    if (!program.Compile(ffglqs::Plugin::EffectVertexShader(),
                         effect.AssembleProgramText(effect.GetFragmentCode()))) {
        result.error = "the case program did not compile (its log is on standard output)";
        return result;
    }
    Inputs inputs;
    ffglex::ScreenQuad quad;
    fxhost::OutputFramebuffer target;
    if (!inputs.Create(&result.error) || !quad.Initialise() ||
        !target.Create(static_cast<unsigned>(columns), 1, fxhost::ColorFormat::kRGBA32F,
                       &result.error)) {
        if (result.error.empty()) result.error = "could not create the quad";
    } else {
        target.BindAsHostTarget();
        program.Use();
        program.Set("resolution", 1920.0f, 1080.0f);
        program.Set("maxUV", 1.0f, 1.0f);
        program.Set("fieldTexel", 1.0f / 64.0f, 1.0f / 4.0f);
        program.Set("time", 0.0f);
        program.Set("Scope", 0.0f);
        program.Set("Mask_Source", 0.0f);
        program.Set("uNaN", std::numeric_limits<float>::quiet_NaN());
        program.Set("uInf", std::numeric_limits<float>::infinity());
        program.Set("uNeg", -1.0f);
        const Binding bindings[] = {
            {"inputTexture", 0, inputs.input.Handle()},
            {"maskField", 1, inputs.maskField.Handle()},
            {"preTex", 4, inputs.state.Handle()},
            {"physField", 5, inputs.physField.Handle()},
            {"stateTex", 8, inputs.state.Handle()},
            {"echoTex0", 9, inputs.echo[0].Handle()},
            {"echoTex1", 10, inputs.echo[1].Handle()},
            {"echoTex2", 11, inputs.echo[2].Handle()},
            {"echoTex3", 12, inputs.echo[3].Handle()},
        };
        for (const Binding& b : bindings) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(b.unit));
            glBindTexture(GL_TEXTURE_2D, b.texture);
            program.SetInt(b.sampler, b.unit);
        }
        quad.Draw();
        result.pixels = target.ReadRGBA32F();
        result.rendered = true;
        for (const Binding& b : bindings) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(b.unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    target.Release();
    quad.release();
    inputs.Release();
    program.release();
    return result;
}

class ShaderLibrary : public orv::test::GlTest {
protected:
    // The table is drawn once, by the first test that needs it, in the shared context.
    static const TableResult& Table() {
        static const TableResult table = RenderTable();
        return table;
    }

    static void CheckGroup(const std::string& group) {
        const TableResult& table = Table();
        ASSERT_TRUE(table.rendered) << table.error;
        const std::vector<LibraryCase>& cases = Cases();
        ASSERT_EQ(table.pixels.width, static_cast<int>(cases.size()));
        int checked = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const LibraryCase& c = cases[i];
            if (group != c.group) continue;
            ++checked;
            const float* p = table.pixels.At(static_cast<int>(i), 0);
            const Vec4 got = {p[0], p[1], p[2], p[3]};
            std::ostringstream message;
            message << c.name << "\n  " << c.expression << "\n  got (" << got.x << ", " << got.y
                    << ", " << got.z << ", " << got.w << ")";
            bool ok = true;
            switch (c.check) {
                case Check::kNear:
                    for (int k = 0; k < 4; ++k) {
                        // A NaN compares false and so fails here.
                        ok = ok && std::fabs(got[k] - c.expected[k]) <= c.tolerance;
                    }
                    message << ", expected (" << c.expected.x << ", " << c.expected.y << ", "
                            << c.expected.z << ", " << c.expected.w << ") +- " << c.tolerance;
                    break;
                case Check::kWithin:
                    for (int k = 0; k < 4; ++k) {
                        ok = ok && got[k] >= c.expected[k] && got[k] <= c.upper[k];
                    }
                    message << ", expected from (" << c.expected.x << ", " << c.expected.y
                            << ", " << c.expected.z << ", " << c.expected.w << ") to ("
                            << c.upper.x << ", " << c.upper.y << ", " << c.upper.z << ", "
                            << c.upper.w << ")";
                    break;
                case Check::kDiffers:
                    ok = false;
                    for (int k = 0; k < 4; ++k) {
                        ok = ok || std::fabs(got[k] - c.expected[k]) > c.tolerance;
                    }
                    for (int k = 0; k < 4; ++k) {
                        ok = ok && std::isfinite(got[k]);
                    }
                    message << ", expected to differ from (" << c.expected.x << ", "
                            << c.expected.y << ", " << c.expected.z << ", " << c.expected.w
                            << ") by more than " << c.tolerance;
                    break;
            }
            EXPECT_TRUE(ok) << message.str();
        }
        EXPECT_GT(checked, 0) << "no case in group " << group;
    }
};

// ---------------------------------------------------------------- checks by group

TEST_F(ShaderLibrary, SafeMathGuardsItsInputs) { CheckGroup("safe math"); }
TEST_F(ShaderLibrary, PremultipliedOutput) { CheckGroup("output"); }
TEST_F(ShaderLibrary, Colour) { CheckGroup("colour"); }
TEST_F(ShaderLibrary, Coordinates) { CheckGroup("coordinates"); }
TEST_F(ShaderLibrary, HashesAndNoiseStayInRange) { CheckGroup("noise"); }
TEST_F(ShaderLibrary, BufferAccessors) { CheckGroup("buffers"); }
TEST_F(ShaderLibrary, InputAccessors) { CheckGroup("input"); }
TEST_F(ShaderLibrary, Studio3D) { CheckGroup("studio 3D"); }
TEST_F(ShaderLibrary, FormulasAgreeWithCpu) { CheckGroup("formulas"); }

}  // namespace
