// Just enough GLSL-like vector arithmetic for the CPU references to read like their shaders,
// statement for statement, all in 32-bit float: a reordered sum would turn a shader difference
// into noise, or hide one.
#pragma once

#include "support/cpu_reference.h"

#include <algorithm>
#include <cmath>

namespace orv {
namespace cpuref {

// Supplies small value types and free functions that mirror GLSL operators and built-ins, so
// shader expressions can be carried over almost unchanged. Operators work component by component
// and return new values; only the compound assignments modify their left operand. Swizzle helpers
// turn an Rgba texel into a vector, and the Sample overload takes a vector position, which links
// this arithmetic to Image.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline Vec2 operator*(float s, Vec2 a) { return {s * a.x, s * a.y}; }
// A product per component, not a dot product; passes use it to scale an offset by a texel size
// that differs in x and y.
inline Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
inline Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
inline Vec2 operator/(Vec2 a, Vec2 b) { return {a.x / b.x, a.y / b.y}; }
inline Vec2& operator+=(Vec2& a, Vec2 b) { return a = a + b; }
inline Vec2& operator-=(Vec2& a, Vec2 b) { return a = a - b; }

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator+(Vec3 a, float s) { return {a.x + s, a.y + s, a.z + s}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }

inline Rgba operator+(Rgba a, Rgba b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Rgba operator*(Rgba a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }

// Needs lo <= hi. A NaN in x comes out as NaN, so this does not replace a finiteness check.
inline float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }
inline Vec2 Clamp(Vec2 v, float lo, float hi) { return {Clamp(v.x, lo, hi), Clamp(v.y, lo, hi)}; }
inline Vec3 Clamp(Vec3 v, float lo, float hi)
{
    return {Clamp(v.x, lo, hi), Clamp(v.y, lo, hi), Clamp(v.z, lo, hi)};
}
inline Vec3 Min(Vec3 v, float hi) { return {std::min(v.x, hi), std::min(v.y, hi), std::min(v.z, hi)}; }
// Written as two products, as GLSL defines mix, rather than x + (y - x) * a, which rounds
// differently. The factor is not clamped, so values outside 0..1 extrapolate.
inline float Mix(float x, float y, float a) { return x * (1.0f - a) + y * a; }
inline Vec2 Mix(Vec2 x, Vec2 y, float a) { return {Mix(x.x, y.x, a), Mix(x.y, y.y, a)}; }
inline Vec3 Mix(Vec3 x, Vec3 y, float a) { return {Mix(x.x, y.x, a), Mix(x.y, y.y, a), Mix(x.z, y.z, a)}; }
// A value equal to the edge counts as reached and gives 1.
inline float Step(float edge, float x) { return x < edge ? 0.0f : 1.0f; }
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// The vector must not be zero: its length would be 0 and each component 0/0, which is NaN.
inline Vec3 Normalize(Vec3 v) { return v / std::sqrt(Dot(v, v)); }
// GLSL reflect(i, n) = i - 2 dot(n, i) n.
inline Vec3 Reflect(Vec3 i, Vec3 n) { return i - n * (2.0f * Dot(n, i)); }
// GLSL fract and mod: x - floor(x), x - y floor(x / y).
inline float Fract(float x) { return x - std::floor(x); }
// The result stays non-negative for negative input: -0.25 gives 0.75.
inline Vec2 Fract(Vec2 v) { return {Fract(v.x), Fract(v.y)}; }
// For a positive y the result is not negative, unlike std::fmod: Mod(-1, 4) is 3, where fmod gives
// -1.
inline float Mod(float x, float y) { return x - y * std::floor(x / y); }
inline Vec2 Floor(Vec2 v) { return {std::floor(v.x), std::floor(v.y)}; }

// Takes the channels as stored; a premultiplied texel stays premultiplied until the caller divides
// by alpha.
inline Vec3 Rgb(Rgba c) { return {c.r, c.g, c.b}; }
inline Vec2 Rg(Rgba c) { return {c.r, c.g}; }
inline Vec2 Ba(Rgba c) { return {c.b, c.a}; }
inline Rgba WithAlpha(Vec3 c, float a) { return {c.x, c.y, c.z, a}; }

inline Rgba Sample(const Image& img, Vec2 p) { return img.Sample(p.x, p.y); }

}  // namespace cpuref
}  // namespace orv
