/*
 * Draws a texture into a window with one triangle and a fragment shader that picks picture or
 * background for each pixel. FitRect computes where the picture goes, and Draw hands that
 * rectangle to the shader as a uniform. Create must succeed before Draw, and Create, Draw and
 * Release need the same OpenGL context current, because vertex arrays are not shared between
 * contexts.
 */
#include "live/output_view.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace live {
namespace {

// One triangle over the viewport; the fragment shader decides board, picture or background.
const char* const kVertexSource = R"(#version 410 core
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Dividing by the rectangle's size maps the picture to 0..1; pixels outside that are background.
// The 12-pixel cells count from the picture's corner, so the board moves with it. Example:
// half-transparent red is stored as (0.5, 0, 0, 0.5); over a dark cell of 0.42 it gives red 0.5 +
// 0.5 x 0.42 = 0.71, and green and blue 0.21.
const char* const kFragmentSource = R"(#version 410 core
uniform sampler2D outputTexture;
uniform vec4 rect;  // x, y, width, height of the picture in window pixels
uniform float boardOn;  // 1: the checkerboard under the picture; 0: black, for a projector
out vec4 colour;
void main() {
    vec2 p = (gl_FragCoord.xy - rect.xy) / rect.zw;
    if (any(lessThan(p, vec2(0.0))) || any(greaterThanEqual(p, vec2(1.0)))) {
        colour = vec4(vec3(0.12, 0.12, 0.13) * boardOn, 1.0);
        return;
    }
    ivec2 cell = ivec2(floor((gl_FragCoord.xy - rect.xy) / 12.0));
    float board = (((cell.x + cell.y) & 1) == 0 ? 0.42 : 0.62) * boardOn;
    vec4 picture = texture(outputTexture, p);
    colour = vec4(picture.rgb + (1.0 - picture.a) * vec3(board), 1.0);
}
)";

// Returns 0 when compiling fails, with the shader object already deleted.
GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// The smaller of the two scales makes both sides fit: 1920 x 1080 in an area of 800 x 800 scales
// by 0.4167 to 800 x 450, with y 175 above the area's bottom. Any size below 1 gives an empty
// rectangle.
ViewRect FitRect(int outputWidth, int outputHeight, int areaX, int areaY, int areaWidth,
                 int areaHeight) {
    ViewRect r;
    if (outputWidth < 1 || outputHeight < 1 || areaWidth < 1 || areaHeight < 1) {
        return r;
    }
    const double scale = std::min(static_cast<double>(areaWidth) / outputWidth,
                                  static_cast<double>(areaHeight) / outputHeight);
    // A very flat or narrow output could round to 0 pixels; it keeps at least 1.
    r.width = std::max(1, static_cast<int>(std::lround(outputWidth * scale)));
    r.height = std::max(1, static_cast<int>(std::lround(outputHeight * scale)));
    r.x = areaX + (areaWidth - r.width) / 2;
    r.y = areaY + (areaHeight - r.height) / 2;
    return r;
}

bool OutputView::Create(bool board) {
    board_ = board;
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexSource);
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentSource);
    if (vs && fs) {
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        glLinkProgram(program_);
        GLint ok = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program_);
            program_ = 0;
        }
    }
    // Done on success and failure alike: deleting 0 is ignored, and a shader attached to a program
    // lives on until the program is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!program_) {
        return false;
    }
    glUseProgram(program_);
    // Uniforms are kept in the program, so the texture unit is set once here; Draw must bind the
    // texture to unit 0.
    glUniform1i(glGetUniformLocation(program_, "outputTexture"), 0);
    rectLocation_ = glGetUniformLocation(program_, "rect");
    boardLocation_ = glGetUniformLocation(program_, "boardOn");
    glUseProgram(0);
    // Holds no attributes, since the vertex shader works from gl_VertexID, but the core profile
    // does not draw without a vertex array bound.
    glGenVertexArrays(1, &vertexArray_);
    // A sampler object overrides the texture's own filter and wrap settings, so the texture is
    // shown smoothly without being modified.
    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// There is no destructor to do this, so the owner must call it while the context is current. The
// zeroed names make a second call harmless.
void OutputView::Release() {
    if (program_) {
        glDeleteProgram(program_);
        program_ = 0;
    }
    if (vertexArray_) {
        glDeleteVertexArrays(1, &vertexArray_);
        vertexArray_ = 0;
    }
    if (sampler_) {
        glDeleteSamplers(1, &sampler_);
        sampler_ = 0;
    }
}

void OutputView::Draw(unsigned texture, int textureWidth, int textureHeight,
                      int framebufferWidth, int framebufferHeight, const ViewRect& area) const {
    const ViewRect fit = FitRect(textureWidth, textureHeight, area.x, area.y, area.width,
                                 area.height);
    // Covers the whole framebuffer, so the background is painted outside the area too; the area
    // only places the picture.
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    glDisable(GL_BLEND);
    glUseProgram(program_);
    // An empty fit has width and height 0, and the shader divides by them, hence at least 1.
    glUniform4f(rectLocation_, static_cast<float>(fit.x), static_cast<float>(fit.y),
                static_cast<float>(std::max(fit.width, 1)),
                static_cast<float>(std::max(fit.height, 1)));
    glUniform1f(boardLocation_, board_ ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindSampler(0, sampler_);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    // A sampler left on unit 0 would override the settings of whatever texture is bound there
    // next.
    glBindSampler(0, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace live
