// The debris unit's textures from a test's side: pictures drawn from a function of the texel
// centre, crafted piece state and pictures written straight into the unit's textures, and the
// state read back in the CPU reference's layout (on top of support/debris_state.h). The GL
// functions need the shared context current; every binding they touch is put back.
#pragma once

#include "fxhost/gl_restore_guards.h"
#include "fxhost/image.h"
#include "support/cpu_reference.h"
#include "support/debris_reference.h"
#include "support/debris_state.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orv {
namespace test {

// A float picture whose texel (x, y) is f(u, v) at its centre.
inline fxhost::ImageRGBA32F FloatPicture(int width, int height,
                                         const std::function<cpuref::Rgba(float u, float v)>& f)
{
    fxhost::ImageRGBA32F img(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const cpuref::Rgba c = f((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                     (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
            float* p = &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return img;
}

// An 8-bit premultiplied picture of the straight colour f(u, v), rounded to the nearest code.
inline fxhost::ImageRGBA8 PremultipliedPicture(int width, int height,
                                               const std::function<cpuref::Rgba(float u, float v)>& f)
{
    const fxhost::ImageRGBA32F straight = FloatPicture(width, height, f);
    fxhost::ImageRGBA8 img(width, height);
    auto code = [](float value) { return static_cast<std::uint8_t>(std::lround(value * 255.0f)); };
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        const float a = straight.pixels[i + 3];
        img.pixels[i + 0] = code(straight.pixels[i + 0] * a);
        img.pixels[i + 1] = code(straight.pixels[i + 1] * a);
        img.pixels[i + 2] = code(straight.pixels[i + 2] * a);
        img.pixels[i + 3] = code(a);
    }
    return img;
}

// Replaces level 0 of an 8-bit RGBA texture of the picture's size.
inline void WriteTexture(unsigned texture, const fxhost::ImageRGBA8& image)
{
    fxhost::detail::TextureBinding2DGuard binding;
    fxhost::detail::PixelTransferGuard unpack(fxhost::detail::PixelTransferGuard::kUnpack);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
}

// The four stage textures of one side, in the reference's layout (which is the textures' own).
inline void WriteState(const unsigned (&stages)[4], const cpuref::debris::State& state)
{
    for (int s = 0; s < 4; ++s) {
        const auto& floats = state.stage[static_cast<size_t>(s)];
        std::vector<StageTexel> texels(cpuref::debris::kPieces);
        std::memcpy(texels.data(), floats.data(), sizeof(float) * floats.size());
        WriteStage(stages[s], texels);
    }
}

inline cpuref::debris::State ReadState(const unsigned (&stages)[4])
{
    cpuref::debris::State state;
    for (int s = 0; s < 4; ++s) {
        const std::vector<StageTexel> texels = ReadStage(stages[s]);
        auto& floats = state.stage[static_cast<size_t>(s)];
        std::memcpy(floats.data(), texels.data(), sizeof(float) * floats.size());
    }
    return state;
}

// An 8-bit picture as the floats a shader reads from it.
inline cpuref::Image ToFloatImage(const fxhost::ImageRGBA8& image)
{
    cpuref::Image out(image.width, image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        out.px[i] = static_cast<float>(image.pixels[i]) / 255.0f;
    }
    return out;
}

inline cpuref::Image ToFloatImage(const fxhost::ImageRGBA32F& image)
{
    cpuref::Image out(image.width, image.height);
    out.px = image.pixels;
    return out;
}

}  // namespace test
}  // namespace orv
