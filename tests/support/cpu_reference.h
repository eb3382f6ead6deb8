// CPU reference of the framework's own GPU passes and of the radial blur effect, for the GPU
// tests to compare against. Everything is computed in 32-bit float in the same order of
// operations as the shaders, sampling with a bilinear clamp-to-edge filter that matches
// GL_LINEAR. Half-float and 8-bit storage of the real targets is not modelled; tests compare
// with tolerances.
//
// Sections: image type; scalar helpers shared with the shaders; field and temporal passes;
// radial blur effect.
#pragma once

#include <vector>

namespace orv {
namespace cpuref {

struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Row-major RGBA float image, row 0 at the bottom like a GL texture.
struct Image {
    int w = 0;
    int h = 0;
    std::vector<float> px;  // rgba, 4 floats per texel

    Image() = default;
    Image(int width, int height, Rgba fill = {});

    // Texel (x, y) with both indices clamped into the image.
    Rgba Texel(int x, int y) const;
    void Set(int x, int y, Rgba c);
    // GL_LINEAR with GL_CLAMP_TO_EDGE at (u, v) in 0..1 of this image: texel centres sit at
    // (i + 0.5) / size, positions outside the image repeat the edge texels.
    Rgba Sample(float u, float v) const;
};

// ---------------------------------------------------------------------------------------------
// Scalar helpers, matching the GLSL built-ins and the library functions they stand for.

float Smoothstep(float edge0, float edge1, float x);
float Luma(float r, float g, float b);
// The final output guard: NaN or infinite anywhere gives transparent black, otherwise every
// component is clamped to 0..1 and r, g, b are limited to a.
Rgba SafePM(Rgba c);

// ---------------------------------------------------------------------------------------------
// Framework passes. Each returns the whole target the pass draws; the output size is the size
// of the target (stated per function), and every output texel is evaluated at its centre.

// Input alpha stabilisation. Output has the size of `prev` (one side of the stabilised pair);
// `input` is sampled over its whole texture.
Image StabiliseInput(const Image& input, const Image& prev, float amin, float warm);

// Mask pass onto a field grid of fieldW x fieldH (field texel = 1 / size). `maskMode` 0 alpha,
// 1 luma key, 2 full.
Image MaskPass(const Image& input, float maxU, float maxV, int fieldW, int fieldH,
               float maskMode, float lumaKey);

enum class BlurAxis { Horizontal, Vertical };
// One field blur pass; the step is one texel of `src` along the axis.
Image FieldBlur(const Image& src, BlurAxis axis);

// Field stabilisation. Output has the size of `cur`.
Image StabiliseField(const Image& cur, const Image& prev, float amin, float warm);

// Motion field onto the grid of `prev` (field texel = 1 / prev size).
Image MotionField(const Image& input, const Image& prev, float maxU, float maxV, float sens,
                  float decay, float warm);

// Motion reveal onto the size of `hist` (texel = 1 / hist size).
Image Reveal(const Image& cur, const Image& prev, const Image& hist, float thr, float decay,
             float warm);

struct PhysicsOutput {
    Image springState;   // stage 0: rg spring velocity, b soft mask, a luma
    Image physicsField;  // stage 1: rg body velocity, ba spring displacement
};
// Both physics stages on the grid of `field` (field texel = 1 / field size).
PhysicsOutput Physics(const Image& field, const Image& phys, const Image& physV, float dt,
                      float warm, float inertia);

// Inertia pre-filter on the grid of `phys`.
Image InertiaField(const Image& phys, float aspYX);

// ---------------------------------------------------------------------------------------------
// Radial blur effect: its main with the finishing step, before the framework wrapper adds
// Studio 3D and the motion reveal.

struct TidewashParams {
    float amount = 0.5f;
    float centerX = 0.5f;
    float centerY = 0.5f;
    float glow = 0.5f;
    float warm = 0.5f;
    // Only the "off" path of the relighting is modelled: values above 0.001 are refused.
    float volume3D = 0.0f;
    float mix = 1.0f;
};

// Output of the effect at picture position (u, v) in 0..1 (the effect's uv, undisplaced).
// `input` is sampled like the shader's srcPM: clamp(uv, 0, 1) * maxUV in the texture's own
// 0..1 space. Premultiplied result after safePM.
Rgba RadialBlurPixel(const Image& input, float maxU, float maxV, float u, float v,
                     const TidewashParams& params);

}  // namespace cpuref
}  // namespace orv
