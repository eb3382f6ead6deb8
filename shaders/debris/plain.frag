#version 410 core
// Debris render of the blocks no piece can touch: what the render pass writes where no piece
// is listed, the effect's output with its colour clamped to its alpha, to the bit. One read
// in place of the render pass's setup and its piece loop, which a software renderer runs at
// least once at every pixel, listed pieces or not.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;  // this frame's effect output (premultiplied)

void main()
{
    vec4 f = texture(fxTex, uv);
    float a = clamp(f.a, 0.0, 1.0);
    fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(a)), a);
}
