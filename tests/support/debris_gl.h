// The debris unit's textures from a test's side: writing crafted piece state and pictures
// straight into them and reading them back in the CPU reference's layout. Needs the shared GL
// context current; every binding touched is put back.
#pragma once

#include "fxhost/framebuffer.h"
#include "fxhost/gl_guards.h"
#include "fxhost/image.h"
#include "support/cpu_reference.h"
#include "support/debris_reference.h"

#include <GL/glew.h>

#include <cstdint>
#include <string>

namespace orv {
namespace test {

// Replaces level 0 of a width x height texture with float or 8-bit RGBA texels.
inline void WriteTexture(unsigned texture, int width, int height, const float* rgba)
{
    fxhost::detail::TextureBinding2DGuard binding;
    fxhost::detail::PixelTransferGuard unpack(fxhost::detail::PixelTransferGuard::kUnpack);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, rgba);
}

inline void WriteTexture(unsigned texture, const fxhost::ImageRGBA8& image)
{
    fxhost::detail::TextureBinding2DGuard binding;
    fxhost::detail::PixelTransferGuard unpack(fxhost::detail::PixelTransferGuard::kUnpack);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
}

// The four stage textures of one side, as the reference holds them.
inline void WriteState(const unsigned (&stages)[4], const cpuref::debris::State& state)
{
    for (int s = 0; s < 4; ++s) {
        WriteTexture(stages[s], cpuref::debris::kPieces, 1, state.stage[static_cast<size_t>(s)].data());
    }
}

inline bool ReadState(const unsigned (&stages)[4], cpuref::debris::State* state, std::string* error)
{
    for (int s = 0; s < 4; ++s) {
        fxhost::ImageRGBA32F texels;
        if (!fxhost::ReadTextureRGBA32F(stages[s], cpuref::debris::kPieces, 1, &texels, error)) {
            return false;
        }
        std::copy(texels.pixels.begin(), texels.pixels.end(), state->stage[static_cast<size_t>(s)].begin());
    }
    return true;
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
