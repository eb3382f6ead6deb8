// Sections: read-back helpers; OutputFramebuffer; reading arbitrary textures.
#include "fxhost/framebuffer.h"

#include "fxhost/gl_api.h"
#include "fxhost/gl_restore_guards.h"

#include <cassert>
#include <utility>

namespace fxhost {
namespace {

// ---- Read-back helpers ------------------------------------------------------------------------

std::string FramebufferStatusName(GLenum status) {
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE: return "complete";
        case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
            return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
        // The number is printed in decimal: 0x8DA8 (incomplete layer targets) comes out as "status
        // 36264".
        default: return "status " + std::to_string(status);
    }
}

// Reads colour attachment 0 of `fbo` into `pixels` (tightly packed, bottom row first).
void ReadAttachment(GLuint fbo, unsigned width, unsigned height, GLenum type, void* pixels) {
    detail::FramebufferBindingGuard framebufferGuard;
    // Has to be in place before glReadPixels: pack alignment and row length decide where each row
    // lands in `pixels`, and with a pixel pack buffer bound the pointer would be taken as an
    // offset into that buffer.
    detail::PixelTransferGuard packGuard(detail::PixelTransferGuard::kPack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, type,
                 pixels);
}

// A framebuffer with `texture` as colour attachment 0, reading from it; leaves bindings alone.
GLuint MakeFramebufferFor(GLuint texture, std::string* error) {
    detail::FramebufferBindingGuard framebufferGuard;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Draw and read buffer are state of the framebuffer object itself, so setting them once here
    // is enough: Clear() and ReadAttachment() only bind the framebuffer and rely on both pointing
    // at attachment 0.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &fbo);
        if (error) {
            *error = "framebuffer for texture " + std::to_string(texture) + " is incomplete: " +
                     FramebufferStatusName(status);
        }
        // GL never generates the name 0, so it can stand for failure. The texture still belongs to
        // the caller, who has to delete it if it was made for this framebuffer.
        return 0;
    }
    return fbo;
}

}  // namespace

// ---- OutputFramebuffer ------------------------------------------------------------------------

OutputFramebuffer::OutputFramebuffer(OutputFramebuffer&& other) noexcept
    : fbo_(std::exchange(other.fbo_, 0)),
      texture_(std::exchange(other.texture_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      format_(other.format_) {}

OutputFramebuffer& OutputFramebuffer::operator=(OutputFramebuffer&& other) noexcept {
    // Moving over live objects would lose them: the caller releases first (no GL here).
    assert(this == &other || Empty());
    if (this != &other) {
        // Ownership moves with the names: the source is left with zeros, so its Release() deletes
        // nothing.
        fbo_ = std::exchange(other.fbo_, 0);
        texture_ = std::exchange(other.texture_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        format_ = other.format_;
    }
    return *this;
}

// Builds the texture and its framebuffer in local variables and stores them in the members only
// once both are known to work. The old objects go first, so after any failure this object is empty
// rather than holding its previous output. The context that owns the old objects must be current.
bool OutputFramebuffer::Create(unsigned width, unsigned height, ColorFormat format,
                               std::string* error) {
    Release();
    if (width == 0 || height == 0) {
        if (error) {
            *error = "output framebuffer: empty size " + std::to_string(width) + "x" +
                     std::to_string(height);
        }
        return false;
    }
    // Collected first so that the errors read after the creation can only come from the creation
    // itself.
    const std::string earlier = TakeGlErrors();
    if (!earlier.empty()) {
        if (error) {
            *error = "output framebuffer: GL errors were pending before it started: " + earlier;
        }
        return false;
    }
    // Read-backs and blits of the output must not filter.
    const GLuint texture = detail::CreateTexture2D(
        format == ColorFormat::kRGBA32F, static_cast<GLsizei>(width),
        static_cast<GLsizei>(height), nullptr, GL_NEAREST);
    std::string attachError;
    const GLuint fbo = MakeFramebufferFor(texture, &attachError);
    const std::string errors = TakeGlErrors();
    // There are two ways to fail: no complete framebuffer (fbo is 0 and attachError says why), or
    // a complete one with a GL error raised on the way, such as running out of memory for the
    // texture. The second case still has a framebuffer to delete.
    if (fbo == 0 || !errors.empty()) {
        if (fbo != 0) {
            glDeleteFramebuffers(1, &fbo);
        }
        glDeleteTextures(1, &texture);
        if (error) {
            *error = "output framebuffer " + std::to_string(width) + "x" +
                     std::to_string(height) + ": " + (fbo == 0 ? attachError : errors);
        }
        return false;
    }
    fbo_ = fbo;
    texture_ = texture;
    width_ = width;
    height_ = height;
    format_ = format;
    // Needs fbo_, so it comes after the members are set. It gives the new storage defined
    // contents: an output nobody has drawn to reads back as transparent black.
    Clear(0.0f, 0.0f, 0.0f, 0.0f);
    return true;
}

// Zero names are skipped, so releasing an empty or moved-from object makes no GL call and needs no
// context. Resetting the names makes a second call harmless.
void OutputFramebuffer::Release() {
    if (fbo_ != 0) {
        glDeleteFramebuffers(1, &fbo_);
    }
    if (texture_ != 0) {
        glDeleteTextures(1, &texture_);
    }
    fbo_ = 0;
    texture_ = 0;
    width_ = 0;
    height_ = 0;
}

// The binding is left in place on purpose, for both drawing and reading. The viewport belongs to
// the context, not to the framebuffer, so it has to be set along with each bind.
void OutputFramebuffer::BindAsHostTarget() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
}

void OutputFramebuffer::Clear(float r, float g, float b, float a) const {
    // glClearBuffer ignores the clear colour but still obeys the colour mask, the scissor test
    // and rasterizer discard: all three are set for the clear and put back.
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLboolean discard = glIsEnabled(GL_RASTERIZER_DISCARD);
    {
        detail::FramebufferBindingGuard framebufferGuard;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_RASTERIZER_DISCARD);
        const GLfloat colour[4] = {r, g, b, a};
        // The 0 is a draw buffer index, not an attachment; MakeFramebufferFor() mapped draw buffer
        // 0 to colour attachment 0.
        glClearBufferfv(GL_COLOR, 0, colour);
    }
    if (discard) {
        glEnable(GL_RASTERIZER_DISCARD);
    }
    if (scissor) {
        glEnable(GL_SCISSOR_TEST);
    }
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}

// On a float texture GL clamps each channel to 0..1 before scaling it to a byte: 2.0 comes back as
// 255 and -1.0 as 0. Use ReadRGBA32F() to see values out of that range.
ImageRGBA8 OutputFramebuffer::ReadRGBA8() const {
    ImageRGBA8 image(static_cast<int>(width_), static_cast<int>(height_));
    ReadAttachment(fbo_, width_, height_, GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

// Float texels arrive unclamped; an 8-bit channel arrives as its byte divided by 255, so 51 reads
// as 0.2.
ImageRGBA32F OutputFramebuffer::ReadRGBA32F() const {
    ImageRGBA32F image(static_cast<int>(width_), static_cast<int>(height_));
    ReadAttachment(fbo_, width_, height_, GL_FLOAT, image.pixels.data());
    return image;
}

// ---- Reading arbitrary textures ---------------------------------------------------------------

namespace {

// Wraps the texture in a temporary framebuffer, since glReadPixels reads only from framebuffers.
// The size must lie within level 0 of the texture: GL leaves pixels beyond the attachment
// undefined without raising an error. `out` is written only on success.
template <typename Image>
bool ReadTexture(FFGLuint texture, unsigned width, unsigned height, GLenum type, Image* out,
                 std::string* error) {
    if (width == 0 || height == 0) {
        if (error) {
            *error = "texture read-back: empty size";
        }
        return false;
    }
    const GLuint fbo = MakeFramebufferFor(texture, error);
    if (fbo == 0) {
        TakeGlErrors();  // attaching a non-texture name raises an error the message covers
        return false;
    }
    Image image(static_cast<int>(width), static_cast<int>(height));
    ReadAttachment(fbo, width, height, type, image.pixels.data());
    // Deleting before the errors are collected means every return below leaves no framebuffer
    // behind.
    glDeleteFramebuffers(1, &fbo);
    const std::string errors = TakeGlErrors();
    if (!errors.empty()) {
        if (error) {
            *error = "texture read-back of " + std::to_string(texture) + " failed: " + errors;
        }
        return false;
    }
    *out = std::move(image);
    return true;
}

}  // namespace

bool ReadTextureRGBA8(FFGLuint texture, unsigned width, unsigned height, ImageRGBA8* out,
                      std::string* error) {
    // The type must match the image's storage, as GL writes through a bare pointer: a 2x2 read
    // fills 16 bytes as GL_UNSIGNED_BYTE but 64 as GL_FLOAT.
    return ReadTexture(texture, width, height, GL_UNSIGNED_BYTE, out, error);
}

bool ReadTextureRGBA32F(FFGLuint texture, unsigned width, unsigned height, ImageRGBA32F* out,
                        std::string* error) {
    return ReadTexture(texture, width, height, GL_FLOAT, out, error);
}

}  // namespace fxhost
