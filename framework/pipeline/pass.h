// The one way a framework pass draws: bind the target, set its viewport, use the program,
// bind the inputs on their units with their sampler uniforms (and their sampler objects, for
// inputs read with edge rules of their own), set the other uniforms, draw the quad (or the
// pass's own geometry), and give every binding back. The viewport in effect before the pass is
// set back. What the host gets back at the end of the call is the frame's own scope
// (host/host_state_scope.h); these guards keep each pass from seeing the one before it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "host/gl.h"
#include "host/gl_guards.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

struct PassInput {
    unsigned int unit;
    unsigned int texture;
    const char* sampler;
    // A sampler object bound on the unit for the pass, when the texture's own filtering and
    // edge rules are not the ones this read needs; 0 for none.
    unsigned int samplerObject = 0;
};

// Binds each input's texture (and sampler object) on its unit and points its sampler uniform
// at that unit.
inline void BindPassInputs(ffglex::ShaderProgram& program, const PassInput* inputs,
                           std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE0 + inputs[i].unit);
        glBindTexture(GL_TEXTURE_2D, inputs[i].texture);
        if (inputs[i].samplerObject != 0) {
            glBindSampler(inputs[i].unit, inputs[i].samplerObject);
        }
        program.SetInt(inputs[i].sampler, static_cast<int>(inputs[i].unit));
    }
}

// Gives every input's unit back to texture 0 (and no sampler object) and leaves unit 0
// active.
inline void UnbindPassInputs(const PassInput* inputs, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        glActiveTexture(GL_TEXTURE0 + inputs[i].unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (inputs[i].samplerObject != 0) {
            glBindSampler(inputs[i].unit, 0);
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

// The pass with `draw` (a callable that issues the draw calls) in place of the quad: for a
// pass drawn as geometry of its own.
template <typename Draw, typename SetUniforms>
void DrawPassWith(Draw&& draw, ffglex::ShaderProgram& program, unsigned int framebuffer,
                  const int (&viewportRect)[4], const PassInput* inputs, std::size_t count,
                  SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding target(framebuffer);
    ffglex::ScopedViewport viewport(viewportRect[0], viewportRect[1], viewportRect[2],
                                    viewportRect[3]);
    ffglex::ScopedProgramBindingResetToZero use(program.GetGLID());
    BindPassInputs(program, inputs, count);
    setUniforms(program);
    draw();
    UnbindPassInputs(inputs, count);
}

template <typename Draw, typename SetUniforms>
void DrawPassWith(Draw&& draw, ffglex::ShaderProgram& program, unsigned int framebuffer,
                  const int (&viewportRect)[4], std::initializer_list<PassInput> inputs,
                  SetUniforms&& setUniforms) {
    DrawPassWith(std::forward<Draw>(draw), program, framebuffer, viewportRect, inputs.begin(),
                 inputs.size(), std::forward<SetUniforms>(setUniforms));
}

// Draws over the viewport (x, y, width, height) of the framebuffer. `inputs` points at `count`
// inputs: for a pass whose inputs depend on what exists this frame.
template <typename SetUniforms>
void DrawPassAt(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& program,
                unsigned int framebuffer, const int (&viewportRect)[4], const PassInput* inputs,
                std::size_t count, SetUniforms&& setUniforms) {
    DrawPassWith([&quad] { quad.Draw(); }, program, framebuffer, viewportRect, inputs, count,
                 std::forward<SetUniforms>(setUniforms));
}

template <typename SetUniforms>
void DrawPassAt(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& program,
                unsigned int framebuffer, const int (&viewportRect)[4],
                std::initializer_list<PassInput> inputs, SetUniforms&& setUniforms) {
    DrawPassAt(quad, program, framebuffer, viewportRect, inputs.begin(), inputs.size(),
               std::forward<SetUniforms>(setUniforms));
}

// Draws over the whole of a width x height target.
template <typename SetUniforms>
void DrawPass(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& program,
              unsigned int framebuffer, int width, int height, const PassInput* inputs,
              std::size_t count, SetUniforms&& setUniforms) {
    const int whole[4] = {0, 0, width, height};
    DrawPassAt(quad, program, framebuffer, whole, inputs, count,
               std::forward<SetUniforms>(setUniforms));
}

template <typename SetUniforms>
void DrawPass(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& program,
              unsigned int framebuffer, int width, int height,
              std::initializer_list<PassInput> inputs, SetUniforms&& setUniforms) {
    DrawPass(quad, program, framebuffer, width, height, inputs.begin(), inputs.size(),
             std::forward<SetUniforms>(setUniforms));
}

}  // namespace orv
