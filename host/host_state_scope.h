// The host's GL state in one place. Every plugin call that works in the host's context (GL
// setup and each frame) opens one HostStateScope at its entry; whatever the passes change
// inside it, the host gets back what it handed over:
//
//   put back as found (the host's own, which the context contract leaves to it):
//     the draw and read framebuffer bindings, the viewport, the scissor test and its box, the
//     clear colour, the sampler objects on units 0 .. kPluginUnits - 1
//   reset to the contract's default (no query needed):
//     program 0, texture unit 0 active, no 2D texture on units 0 .. kPluginUnits - 1
//
// At the entry the scope also takes the host's sampler objects off units 1 .. kPluginUnits - 1,
// so the plugin's own textures are read with their own filtering and edge rules. Unit 0 keeps
// the host's: it is part of how the host's input is sampled (the framework asks GL about it).
// Inside the scope the passes still scope their own targets and viewports (pass.h), since each
// pass draws into its own framebuffer; the scope is what the host relies on.
#pragma once

#include "host/gl.h"

namespace ffglex {

class HostStateScope {
public:
    // Texture units the plugin binds: the framework's passes use units 0 to 15.
    static constexpr GLuint kPluginUnits = 16;

    HostStateScope() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        scissorTest_ = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, scissorBox_);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour_);
        for (GLuint unit = 0; unit < kPluginUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glGetIntegerv(GL_SAMPLER_BINDING, &samplers_[unit]);
            if (unit != 0 && samplers_[unit] != 0) {
                glBindSampler(unit, 0);
            }
        }
        glActiveTexture(GL_TEXTURE0);
    }

    ~HostStateScope() {
        glUseProgram(0);
        for (GLuint unit = 0; unit < kPluginUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindSampler(unit, static_cast<GLuint>(samplers_[unit]));
        }
        glActiveTexture(GL_TEXTURE0);
        glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
        glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
        if (scissorTest_) {
            glEnable(GL_SCISSOR_TEST);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    }

    // The framebuffer the host had bound for drawing: the one the frame's output goes to.
    GLuint HostFramebuffer() const { return static_cast<GLuint>(drawFramebuffer_); }

    HostStateScope(const HostStateScope&) = delete;
    HostStateScope& operator=(const HostStateScope&) = delete;

private:
    GLint drawFramebuffer_ = 0;
    GLint readFramebuffer_ = 0;
    GLint viewport_[4] = {0, 0, 0, 0};
    GLboolean scissorTest_ = GL_FALSE;
    GLint scissorBox_[4] = {0, 0, 0, 0};
    GLfloat clearColour_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLint samplers_[kPluginUnits] = {};
};

}  // namespace ffglex
