// The host's output: a framebuffer with one colour texture that the host binds before process
// OpenGL and reads back afterwards. Also reads any 2D texture back through a temporary
// framebuffer. Read-backs are bottom row first, like image.h.
#pragma once

#include "fxhost/image.h"
#include "host/ffgl_types.h"

#include <string>

namespace fxhost {

enum class ColorFormat { kRGBA8, kRGBA32F };

// Move-only; the destructor never calls GL: Release() explicitly with the context current.
class OutputFramebuffer {
public:
    OutputFramebuffer() = default;
    ~OutputFramebuffer() = default;
    OutputFramebuffer(OutputFramebuffer&& other) noexcept;
    OutputFramebuffer& operator=(OutputFramebuffer&& other) noexcept;
    OutputFramebuffer(const OutputFramebuffer&) = delete;
    OutputFramebuffer& operator=(const OutputFramebuffer&) = delete;

    // Creates the colour texture (cleared to transparent black) and the framebuffer; leaves
    // every binding as it found it. Releases whatever it held before.
    bool Create(unsigned width, unsigned height, ColorFormat format, std::string* error);
    void Release();

    // What a host does before process OpenGL: binds this as draw and read framebuffer and sets
    // the viewport to its size. Deliberately not restored: the plugin must find it so.
    void BindAsHostTarget() const;

    // Clears the colour texture; restores every state it touches.
    void Clear(float r, float g, float b, float a) const;

    // The whole colour texture, converted by GL to the asked type (RGBA8 reads of a float
    // target are clamped to 0..1). Restores every state it touches.
    ImageRGBA8 ReadRGBA8() const;
    ImageRGBA32F ReadRGBA32F() const;

    bool Empty() const { return fbo_ == 0; }
    FFGLuint Fbo() const { return fbo_; }
    FFGLuint ColorTexture() const { return texture_; }
    unsigned Width() const { return width_; }
    unsigned Height() const { return height_; }
    ColorFormat Format() const { return format_; }

private:
    FFGLuint fbo_ = 0;
    FFGLuint texture_ = 0;
    unsigned width_ = 0;
    unsigned height_ = 0;
    ColorFormat format_ = ColorFormat::kRGBA8;
};

// Reads the bottom-left width x height texels of level 0 of a 2D texture (a plugin's target, an
// uploaded input with its fill area). Fails with a reason when the texture cannot be attached.
bool ReadTextureRGBA8(FFGLuint texture, unsigned width, unsigned height, ImageRGBA8* out,
                      std::string* error);
bool ReadTextureRGBA32F(FFGLuint texture, unsigned width, unsigned height, ImageRGBA32F* out,
                        std::string* error);

}  // namespace fxhost
