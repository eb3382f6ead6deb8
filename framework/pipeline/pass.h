// The one way a framework pass draws: bind the target, set its viewport, use the program,
// bind the inputs on their units with their sampler uniforms, set the other uniforms, draw the
// quad, and give every binding back. The viewport in effect before the pass is set back.
#pragma once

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
};

// Draws over the viewport (x, y, width, height) of the framebuffer.
template <typename SetUniforms>
void DrawPassAt(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& program,
                unsigned int framebuffer, const int (&viewportRect)[4],
                std::initializer_list<PassInput> inputs, SetUniforms&& setUniforms) {
    ffglex::ScopedFramebufferBinding target(framebuffer);
    ffglex::ScopedViewport viewport(viewportRect[0], viewportRect[1], viewportRect[2],
                                    viewportRect[3]);
    ffglex::ScopedProgramBinding use(program.GetGLID());
    for (const PassInput& input : inputs) {
        glActiveTexture(GL_TEXTURE0 + input.unit);
        glBindTexture(GL_TEXTURE_2D, input.texture);
        program.SetInt(input.sampler, static_cast<int>(input.unit));
    }
    setUniforms(program);
    quad.Draw();
    for (const PassInput& input : inputs) {
        glActiveTexture(GL_TEXTURE0 + input.unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Draws over the whole of a width x height target.
template <typename SetUniforms>
void DrawPass(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& program,
              unsigned int framebuffer, int width, int height,
              std::initializer_list<PassInput> inputs, SetUniforms&& setUniforms) {
    const int whole[4] = {0, 0, width, height};
    DrawPassAt(quad, program, framebuffer, whole, inputs, std::forward<SetUniforms>(setUniforms));
}

}  // namespace orv
