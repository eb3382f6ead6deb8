#version 410 core
// Shared by every framework pass: the screen quad already spans clip space, so positions pass
// through untouched and uv runs 0..1 across whatever target the pass draws into.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;

void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
