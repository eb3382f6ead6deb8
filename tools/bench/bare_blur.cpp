/*
 * Renders a zoom blur with glow and a warm tint as one full-viewport OpenGL pass, with the effect
 * written directly in GLSL. Build compiles and links the program and stores the parameters in it
 * as uniforms, so a change of parameters needs another Build. Draw then supplies just what varies
 * per call: the target, the input texture and its used extent. Both need a current GL context, and
 * Draw relies on a Build that returned true.
 */
#include "bare_blur.h"

#include <GL/glew.h>

#include <vector>

namespace bench {
namespace {

// Two triangles over the viewport, the same six vertices a screen quad draws; no vertex buffer:
// the corner comes from the vertex index.
const char* kVertexShader = R"(#version 410 core
uniform vec2 maxUV;
out vec2 i_uv;
void main() {
    const vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0),
                                    vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
    vec2 p = corners[gl_VertexID];
    gl_Position = vec4(p, 0.0, 1.0);
    i_uv = (p * 0.5 + 0.5) * maxUV;
}
)";

// Averages 20 samples on the line from the pixel towards the centre. With Amount 1, centre 0.5 and
// uv 0.9, the last sample lands at 0.5 + 0.4 * 0.7 = 0.78. Sums are taken on premultiplied colour,
// then divided by alpha so that tint and glow act on straight colour; the 1e-4 threshold avoids
// dividing by near-zero alpha. srcPM clamps before scaling by maxUV, which keeps sample
// coordinates within the used part of the texture.
const char* kFragmentShader = R"(#version 410 core
in vec2 i_uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform float Amount;
uniform float Center_X;
uniform float Center_Y;
uniform float Glow;
uniform float Warm;
uniform float Mix;

vec4 srcPM(vec2 p) { return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV); }
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec2 uv = i_uv / maxUV;
    vec2 c = vec2(Center_X, Center_Y);
    vec2 d = uv - c;
    vec4 acc = vec4(0.0);
    for (int i = 0; i < 20; ++i) {
        acc += srcPM(c + d * (1.0 - Amount * 0.3 * float(i) / 19.0));
    }
    acc /= 20.0;
    vec3 col = acc.a > 1e-4 ? acc.rgb / acc.a : vec3(0.0);
    col = col * mix(vec3(1.0), vec3(1.25, 0.9, 0.6), Warm * 0.6)
        + pow(max(luma(col), 1e-30), 2.0) * Glow * 0.5;
    // Mixed over the input, premultiplied, and kept finite with rgb not above alpha.
    vec4 o = srcPM(uv);
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
    vec3 outColor = mix(orig, clamp(col, 0.0, 1.0), Mix);
    float alpha = mix(o.a, clamp(acc.a, 0.0, 1.0), Mix);
    vec4 r = vec4(outColor * alpha, alpha);
    if (any(isnan(r)) || any(isinf(r))) r = vec4(0.0);
    r = clamp(r, 0.0, 1.0);
    fragColor = vec4(min(r.rgb, vec3(r.a)), r.a);
}
)";

// On success the caller owns the shader; on failure it is already deleted, the handle is 0 and
// error holds the stage and the driver's log.
bool Compile(GLenum stage, const char* text, GLuint* shader, std::string* error) {
    *shader = glCreateShader(stage);
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) {
        return true;
    }
    GLint length = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
    // At least one zeroed byte, so log.data() is a terminated string even when the driver reports
    // no log.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(*shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    *error = std::string(stage == GL_VERTEX_SHADER ? "bare blur vertex shader: "
                                                   : "bare blur fragment shader: ") +
             log.data();
    glDeleteShader(*shader);
    *shader = 0;
    return false;
}

}  // namespace

bool BareBlur::Build(const BlurParams& params, std::string* error) {
    // Frees the objects of an earlier Build, whose handles would otherwise be overwritten.
    Release();
    GLuint vertex = 0;
    GLuint fragment = 0;
    if (!Compile(GL_VERTEX_SHADER, kVertexShader, &vertex, error)) {
        return false;
    }
    if (!Compile(GL_FRAGMENT_SHADER, kFragmentShader, &fragment, error)) {
        glDeleteShader(vertex);
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    // Attached shaders are only flagged here and live until the program is deleted, so this covers
    // both link outcomes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program_, sizeof(log), nullptr, log);
        *error = std::string("bare blur program: ") + log;
        Release();
        return false;
    }
    // The parameters are uniforms, as in the plugin, so neither compiler can fold them away.
    glUseProgram(program_);
    // Unit 0 must match the GL_TEXTURE0 that Draw binds to.
    glUniform1i(glGetUniformLocation(program_, "inputTexture"), 0);
    glUniform1f(glGetUniformLocation(program_, "Amount"), params.amount);
    glUniform1f(glGetUniformLocation(program_, "Center_X"), params.centerX);
    glUniform1f(glGetUniformLocation(program_, "Center_Y"), params.centerY);
    glUniform1f(glGetUniformLocation(program_, "Glow"), params.glow);
    glUniform1f(glGetUniformLocation(program_, "Warm"), params.warm);
    glUniform1f(glGetUniformLocation(program_, "Mix"), params.mix);
    glUseProgram(0);
    // A core context draws nothing without a vertex array, even an empty one.
    glGenVertexArrays(1, &vertexArray_);
    return true;
}

// Zeroing the handles lets this run repeatedly, or after a Build that failed partway.
void BareBlur::Release() {
    if (program_ != 0) {
        glDeleteProgram(program_);
        program_ = 0;
    }
    if (vertexArray_ != 0) {
        glDeleteVertexArrays(1, &vertexArray_);
        vertexArray_ = 0;
    }
}

void BareBlur::Draw(const FFGLTextureStruct& input, const fxhost::OutputFramebuffer& target) const {
    target.BindAsHostTarget();
    glUseProgram(program_);
    // Share of the allocated texture that holds image: 1920 used of 2048 gives 0.9375. A zero
    // hardware size falls back to 1.
    const float maxU = input.HardwareWidth ? static_cast<float>(input.Width) / input.HardwareWidth : 1.0f;
    const float maxV =
        input.HardwareHeight ? static_cast<float>(input.Height) / input.HardwareHeight : 1.0f;
    glUniform2f(glGetUniformLocation(program_, "maxUV"), maxU, maxV);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input.Handle);
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

}  // namespace bench
