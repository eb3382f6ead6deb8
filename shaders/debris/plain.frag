#version 410 core
// The render pass's colour where no piece is listed: the effect's output with its colour
// clamped to at most its alpha, as the composite of render.frag gives it with nothing in front
// of or behind the effect. Drawn over the whole viewport first; render.frag then draws the
// cells that list a piece (cells.vert).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;

void main()
{
    vec4 f = texture(fxTex, uv);
    float a = clamp(f.a, 0.0, 1.0);
    fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(a)), a);
}
