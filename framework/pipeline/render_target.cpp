/*
 * Creates, clears and deletes framebuffers, either with a texture of their own or over the
 * textures of two existing targets. Both create functions refuse to run on a live object, generate
 * names, attach under scoped bindings and keep the result only if GL reports it complete. A failed
 * check goes through release(), which leaves the object empty, so create() can be tried again.
 */
#include "framework/pipeline/render_target.h"

#include "host/gl.h"
#include "host/gl_guards.h"

namespace orv {

bool RenderTarget::create(int width, int height, unsigned int internalFormat) {
    if (framebuffer_ != 0) {
        return false;
    }
    // A size beyond the driver's limit would raise GL_INVALID_VALUE and leave it pending for
    // the host to find after our call; refusing it here keeps the caller's failure the only
    // effect.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width < 1 || height < 1 || width > maxSize || height > maxSize) {
        return false;
    }
    width_ = width;
    height_ = height;
    format_ = internalFormat;
    glGenFramebuffers(1, &framebuffer_);
    if (framebuffer_ == 0) {
        release();
        return false;
    }
    glGenTextures(1, &texture_);
    if (texture_ == 0) {
        release();
        return false;
    }
    // Declared outside the blocks so that both guards have ended before release() can delete the
    // names they bound.
    GLenum status;
    {
        // Creating a texture must not leave it bound: the unit in use may be the host's.
        ffglex::Scoped2DTextureBindingResetToZero bound(texture_);
        // With nullptr no pixels are read, so the type only has to suit the internal format. The
        // contents are undefined until the first clear or draw.
        const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0,
                     GL_RGBA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    {
        ffglex::ScopedFramebufferBinding bind(framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return false;
    }
    return true;
}

// Each name is tested by itself, so this also serves a target that create() left half built, and a
// second call does nothing.
void RenderTarget::release() {
    width_ = 0;
    height_ = 0;
    if (framebuffer_ != 0) {
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    if (texture_ != 0) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
}

void RenderTarget::clear(float r, float g, float b, float a) const {
    if (framebuffer_ == 0) {
        return;
    }
    ffglex::ScopedFramebufferBinding bind(framebuffer_);
    ffglex::ScopedViewport viewport(0, 0, width_, height_);
    // The clear colour set here stays in the context afterwards.
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Attaches the textures the targets hold now. A target created anew gets a new texture, so this
// framebuffer must then be released and created again.
bool PairedFramebuffer::create(const RenderTarget& first, const RenderTarget& second) {
    if (framebuffer_ != 0 || !first.exists() || !second.exists()) {
        return false;
    }
    glGenFramebuffers(1, &framebuffer_);
    if (framebuffer_ == 0) {
        return false;
    }
    GLenum status;
    {
        ffglex::ScopedFramebufferBinding bind(framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               first.texture(), 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                               second.texture(), 0);
        // Draw buffers belong to the framebuffer object, so this is set once, not per frame.
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        // A new framebuffer draws to attachment 0 alone; without this call the second target would
        // receive nothing.
        glDrawBuffers(2, buffers);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return false;
    }
    return true;
}

void PairedFramebuffer::release() {
    if (framebuffer_ != 0) {
        glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
}

}  // namespace orv
