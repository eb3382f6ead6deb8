#version 410 core
// Debris render where the pixel's cell lists no piece: no piece, shadow or glow reaches it, so
// the render program's composite leaves the effect's colour, clamped to a valid premultiplied
// value. Drawn over the whole viewport before the render program draws the listed cells.
out vec4 fragColor;

uniform sampler2D fxTex;  // this frame's effect output (premultiplied)
uniform vec4 viewRect;    // the viewport drawn into: x, y, width, height

void main()
{
    // From the pixel's position, as the render program finds it, so both read the same texel.
    vec2 uv = (gl_FragCoord.xy - viewRect.xy) / viewRect.zw;
    vec4 f = texture(fxTex, uv);
    float a = clamp(f.a, 0.0, 1.0);
    fragColor = vec4(clamp(f.rgb, vec3(0.0), vec3(a)), a);
}
