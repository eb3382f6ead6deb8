// Pictures and comparisons for the frame pipeline's GL tests: the premultiplied test picture,
// its float twin for the CPU reference, the reference radial blur over a whole output, and the
// error figures of a read-back against it.
#pragma once

#include "fxhost/image.h"
#include "support/cpu_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace orv {
namespace test {

// A smooth picture with everything the blur treats differently: colour gradients in all three
// channels, an alpha ramp from fully transparent (bottom-left corner) to opaque, and a soft
// orange disc composited over it with partial alpha. Premultiplied, 8 bits, row 0 at the bottom.
// Smooth, so that the bilinear taps of the blur stay within a few codes of their neighbours and
// an 8-bit sampler cannot hide or invent a difference.
inline fxhost::ImageRGBA8 MakeTestPicture(int width, int height) {
    fxhost::ImageRGBA8 image(width, height);
    const float kTwoPi = 6.2831853f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            // Straight base colour and its alpha ramp.
            const float br = 0.15f + 0.7f * u;
            const float bg = 0.2f + 0.6f * v;
            const float bb = 0.5f + 0.3f * std::sin(kTwoPi * (3.0f * u + 1.5f * v));
            const float ba = std::min(std::max((u + v) * 1.6f - 0.1f, 0.0f), 1.0f);
            // The disc, round on screen for a 16:9 picture, with a soft rim.
            const float dx = (u - 0.62f) * 16.0f / 9.0f;
            const float dy = v - 0.45f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float edge = std::min(std::max((0.3f - r) / 0.08f, 0.0f), 1.0f);
            const float da = 0.7f * edge * edge * (3.0f - 2.0f * edge);
            // Premultiplied "over".
            const float pr = 0.95f * da + br * ba * (1.0f - da);
            const float pg = 0.35f * da + bg * ba * (1.0f - da);
            const float pb = 0.1f * da + bb * ba * (1.0f - da);
            const float pa = da + ba * (1.0f - da);
            auto code = [](float value) {
                return static_cast<std::uint8_t>(std::lround(std::min(std::max(value, 0.0f), 1.0f) * 255.0f));
            };
            std::uint8_t* p = image.At(x, y);
            p[3] = code(pa);
            // Premultiplied colour can never exceed alpha, also after rounding.
            p[0] = std::min(code(pr), p[3]);
            p[1] = std::min(code(pg), p[3]);
            p[2] = std::min(code(pb), p[3]);
        }
    }
    return image;
}

// The same texels as floats, as an 8-bit texture hands them to a shader.
inline cpuref::Image ToReference(const fxhost::ImageRGBA8& image) {
    cpuref::Image out(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.At(x, y);
            out.Set(x, y, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f});
        }
    }
    return out;
}

// The radial blur of `input` drawn over a width x height output: pixel centres at
// uv = (x + 0.5) / width, input sampled at uv x maxUV.
inline cpuref::Image ExpectedBlur(const cpuref::Image& input, float maxU, float maxV, int width,
                                  int height, const cpuref::TidewashParams& params) {
    cpuref::Image out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
            out.Set(x, y, cpuref::RadialBlurPixel(input, maxU, maxV, u, v, params));
        }
    }
    return out;
}

// Absolute differences per channel, in 8-bit codes (1.0 = 1/255).
struct ErrorStats {
    double max = 0.0;
    double mean = 0.0;
    int worstX = -1;
    int worstY = -1;
    int worstChannel = -1;
};

inline std::ostream& operator<<(std::ostream& out, const ErrorStats& e) {
    return out << "max " << e.max << "/255 at (" << e.worstX << ", " << e.worstY << ") channel "
               << e.worstChannel << ", mean " << e.mean << "/255";
}

// Compares a read-back with an expected float image of the same size. The expected values are
// compared unrounded: the 8-bit quantisation of the output is part of the measured error.
inline ErrorStats Compare(const fxhost::ImageRGBA8& actual, const cpuref::Image& expected) {
    ErrorStats stats;
    if (actual.width != expected.w || actual.height != expected.h || actual.width == 0 ||
        actual.height == 0) {
        stats.max = stats.mean = 1e9;
        return stats;
    }
    double sum = 0.0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const std::uint8_t* p = actual.At(x, y);
            const cpuref::Rgba e = expected.Texel(x, y);
            const float want[4] = {e.r, e.g, e.b, e.a};
            for (int c = 0; c < 4; ++c) {
                const double diff = std::fabs(static_cast<double>(p[c]) - want[c] * 255.0);
                sum += diff;
                if (diff > stats.max) {
                    stats.max = diff;
                    stats.worstX = x;
                    stats.worstY = y;
                    stats.worstChannel = c;
                }
            }
        }
    }
    stats.mean = sum / (4.0 * actual.width * actual.height);
    return stats;
}

// Exact texel-by-texel equality of two 8-bit images: the number of differing channels, and the
// first one found.
struct ExactDiff {
    long differing = 0;
    int firstX = -1;
    int firstY = -1;
    int maxDelta = 0;
};

inline ExactDiff CompareExact(const fxhost::ImageRGBA8& actual, const fxhost::ImageRGBA8& expected) {
    ExactDiff diff;
    if (actual.width != expected.width || actual.height != expected.height) {
        diff.differing = -1;
        return diff;
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int delta = std::abs(actual.At(x, y)[c] - expected.At(x, y)[c]);
                if (delta != 0) {
                    if (diff.differing == 0) {
                        diff.firstX = x;
                        diff.firstY = y;
                    }
                    ++diff.differing;
                    diff.maxDelta = std::max(diff.maxDelta, delta);
                }
            }
        }
    }
    return diff;
}

}  // namespace test
}  // namespace orv
