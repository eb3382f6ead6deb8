#version 410 core
// Vertex stage of every program built from effect code: the quad's uv is scaled into the
// part of the input texture that holds the picture, so effect code samples `inputTexture`
// at `i_uv` directly.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
uniform vec2 maxUV;
out vec2 i_uv;
void main() {
    gl_Position = vPosition;
    i_uv = vUV * maxUV;
}
