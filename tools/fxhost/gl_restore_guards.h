// Scoped save-and-restore of the GL state the host library touches. Each guard reads the state
// when constructed and puts exactly that back when destroyed, so guards nested in a block undo
// in reverse order. Internal to fxhost; needs a current context and <GL/glew.h> included first.
#pragma once

#include <GL/glew.h>

#include <cstddef>

namespace fxhost {
namespace detail {

class TextureBinding2DGuard {
public:
    TextureBinding2DGuard() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_); }
    ~TextureBinding2DGuard() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_)); }
    TextureBinding2DGuard(const TextureBinding2DGuard&) = delete;
    TextureBinding2DGuard& operator=(const TextureBinding2DGuard&) = delete;

private:
    GLint texture_ = 0;
};

// Draw and read bindings are separate state; binding GL_FRAMEBUFFER changes both.
class FramebufferBindingGuard {
public:
    FramebufferBindingGuard() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
    }
    ~FramebufferBindingGuard() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
    }
    FramebufferBindingGuard(const FramebufferBindingGuard&) = delete;
    FramebufferBindingGuard& operator=(const FramebufferBindingGuard&) = delete;

private:
    GLint draw_ = 0;
    GLint read_ = 0;
};

// The pixel buffer binding and the pixel-store settings of one direction (pack for reads,
// unpack for uploads), set to tightly packed client memory for the guard's lifetime: a buffer
// left bound or a row length left set by other code would silently redirect or skew the copy.
class PixelTransferGuard {
public:
    enum Direction { kPack, kUnpack };

    explicit PixelTransferGuard(Direction direction) : direction_(direction) {
        glGetIntegerv(BufferQuery(), &buffer_);
        const GLenum* names = Names();
        for (std::size_t i = 0; i < kCount; ++i) {
            glGetIntegerv(names[i], &values_[i]);
        }
        glBindBuffer(BufferTarget(), 0);
        for (std::size_t i = 0; i < kCount; ++i) {
            // Index 0 is the alignment; every other setting is an offset, length or flag.
            glPixelStorei(names[i], i == 0 ? 1 : 0);
        }
    }
    ~PixelTransferGuard() {
        const GLenum* names = Names();
        for (std::size_t i = kCount; i-- > 0;) {
            glPixelStorei(names[i], values_[i]);
        }
        glBindBuffer(BufferTarget(), static_cast<GLuint>(buffer_));
    }
    PixelTransferGuard(const PixelTransferGuard&) = delete;
    PixelTransferGuard& operator=(const PixelTransferGuard&) = delete;

private:
    static constexpr std::size_t kCount = 7;

    const GLenum* Names() const {
        static const GLenum pack[kCount] = {
            GL_PACK_ALIGNMENT,    GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
            GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES,  GL_PACK_SWAP_BYTES,
        };
        static const GLenum unpack[kCount] = {
            GL_UNPACK_ALIGNMENT,    GL_UNPACK_ROW_LENGTH,  GL_UNPACK_SKIP_ROWS,
            GL_UNPACK_SKIP_PIXELS,  GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
            GL_UNPACK_SWAP_BYTES,
        };
        return direction_ == kPack ? pack : unpack;
    }
    GLenum BufferTarget() const {
        return direction_ == kPack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
    }
    GLenum BufferQuery() const {
        return direction_ == kPack ? GL_PIXEL_PACK_BUFFER_BINDING
                                   : GL_PIXEL_UNPACK_BUFFER_BINDING;
    }

    Direction direction_;
    GLint buffer_ = 0;
    GLint values_[kCount] = {};
};

// Makes an RGBA8 or RGBA32F 2D texture with the given filter, clamped to edge, from `pixels`
// (null: no initial data). The 2D binding and the unpack state are as they were afterwards.
inline GLuint CreateTexture2D(bool isFloat, GLsizei width, GLsizei height, const void* pixels,
                              GLint filter) {
    TextureBinding2DGuard textureGuard;
    PixelTransferGuard unpackGuard(PixelTransferGuard::kUnpack);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F : GL_RGBA8, width, height, 0, GL_RGBA,
                 isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

}  // namespace detail
}  // namespace fxhost
