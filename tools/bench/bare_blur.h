// The radial blur with nothing around it: one standalone program, one draw, no framework. It is
// the effect's own arithmetic (mean of 20 bilinear samples on the line to the centre, warm tint,
// glow, mixed over the input, premultiplied and clamped), so the plugin's frame time divided by
// its time is what the framework costs on top of the blur itself.
//
// Relighting (Volume 3D) is left out: at its default of 0 the effect skips it too.
#pragma once

#include "fxhost/framebuffer.h"
#include "host/ffgl_types.h"

#include <string>

namespace bench {

// The effect's parameters that reach the blur arithmetic.
struct BlurParams {
    float amount = 0.5f;
    float centerX = 0.5f;
    float centerY = 0.5f;
    float glow = 0.5f;
    float warm = 0.5f;
    float mix = 1.0f;
};

// Move-only in spirit; the destructor never calls GL: Release() with the context current.
class BareBlur {
public:
    BareBlur() = default;
    BareBlur(const BareBlur&) = delete;
    BareBlur& operator=(const BareBlur&) = delete;

    bool Build(const BlurParams& params, std::string* error);
    void Release();

    // Draws the whole of `target` (bound as a host binds its output, viewport its size) from
    // `input`. Leaves program 0, unit 0 with no texture and vertex array 0 behind.
    void Draw(const FFGLTextureStruct& input, const fxhost::OutputFramebuffer& target) const;

private:
    FFGLuint program_ = 0;
    FFGLuint vertexArray_ = 0;
};

}  // namespace bench
