// Scoped GL bindings. Two kinds, named for what they do at scope end: the framebuffer, scissor
// and viewport guards put back the values they found; the ...ResetToZero guards bind unit 0,
// texture 0 or program 0, which is what the host's context contract promises for those and
// costs no query. Guards nest and end in reverse order. Copying a guard would undo twice, so
// none can be copied. (The test host's own guards, which restore everything they touch, are in
// tools/fxhost/gl_restore_guards.h.)
#pragma once

#include "host/gl.h"

namespace ffglex {

// Binds a framebuffer to GL_FRAMEBUFFER; restores the saved draw and read bindings.
class ScopedFramebufferBinding {
public:
    explicit ScopedFramebufferBinding(GLuint framebuffer) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    ~ScopedFramebufferBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(savedDraw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedRead_));
    }
    ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
    ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

private:
    GLint savedDraw_ = 0;
    GLint savedRead_ = 0;
};

// Makes texture unit `unit` active; unit 0 is active again at scope end.
class ScopedTextureUnitResetToZero {
public:
    explicit ScopedTextureUnitResetToZero(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedTextureUnitResetToZero() { glActiveTexture(GL_TEXTURE0); }
    ScopedTextureUnitResetToZero(const ScopedTextureUnitResetToZero&) = delete;
    ScopedTextureUnitResetToZero& operator=(const ScopedTextureUnitResetToZero&) = delete;
};

// Binds a 2D texture on the active unit; texture 0 at scope end.
class Scoped2DTextureBindingResetToZero {
public:
    explicit Scoped2DTextureBindingResetToZero(GLuint texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~Scoped2DTextureBindingResetToZero() { glBindTexture(GL_TEXTURE_2D, 0); }
    Scoped2DTextureBindingResetToZero(const Scoped2DTextureBindingResetToZero&) = delete;
    Scoped2DTextureBindingResetToZero& operator=(const Scoped2DTextureBindingResetToZero&) = delete;
};

// Uses a program; program 0 at scope end.
class ScopedProgramBindingResetToZero {
public:
    explicit ScopedProgramBindingResetToZero(GLuint program) { glUseProgram(program); }
    ~ScopedProgramBindingResetToZero() { glUseProgram(0); }
    ScopedProgramBindingResetToZero(const ScopedProgramBindingResetToZero&) = delete;
    ScopedProgramBindingResetToZero& operator=(const ScopedProgramBindingResetToZero&) = delete;
};

// Sets the viewport; the viewport in effect before is set back at scope end.
class ScopedViewport {
public:
    ScopedViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
        glGetIntegerv(GL_VIEWPORT, saved_);
        glViewport(x, y, width, height);
    }
    ~ScopedViewport() { glViewport(saved_[0], saved_[1], saved_[2], saved_[3]); }
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint saved_[4] = {0, 0, 0, 0};
};

// Limits drawing to the rectangle (x, y, width, height): the scissor test on with that box.
// The box and the test's state found before are set back at scope end, so the context leaves
// as it came whatever the host had set.
class ScopedScissor {
public:
    ScopedScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
        glGetIntegerv(GL_SCISSOR_BOX, savedBox_);
        wasEnabled_ = glIsEnabled(GL_SCISSOR_TEST);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, width, height);
    }
    ~ScopedScissor() {
        glScissor(savedBox_[0], savedBox_[1], savedBox_[2], savedBox_[3]);
        if (!wasEnabled_) glDisable(GL_SCISSOR_TEST);
    }
    ScopedScissor(const ScopedScissor&) = delete;
    ScopedScissor& operator=(const ScopedScissor&) = delete;

private:
    GLint savedBox_[4] = {0, 0, 0, 0};
    GLboolean wasEnabled_ = GL_FALSE;
};

}  // namespace ffglex
