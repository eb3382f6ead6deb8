#version 410 core
// Smooths the finished mask field over time, channel by channel, so the blurred mask and the
// luminance do not flicker with the key. Differences of 0.06 start to bypass the smoothing and
// 0.35 or more are taken whole, so real movement is not dragged.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;   // this frame's blurred mask field
uniform sampler2D prevTex;  // the stabilised field of the previous frame
uniform float amin;         // least share of a change taken per frame
uniform float warm;         // 0 while the previous side may still be undefined

void main()
{
    vec4 c = texture(curTex, uv);
    vec4 p = texture(prevTex, uv);
    vec4 a = clamp(vec4(amin) + smoothstep(0.06, 0.35, abs(c - p)), 0.0, 1.0);
    fragColor = (warm > 0.5) ? mix(p, c, a) : c;
}
