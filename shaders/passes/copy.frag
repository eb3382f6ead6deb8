#version 410 core
// Brings a scaled-down main pass back to the host framebuffer; the source texture's linear
// filter does the enlargement, so nothing else is needed here.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;

void main()
{
    fragColor = texture(src, uv);
}
