#version 410 core
// Steadies a keyed input's alpha over time before anything else reads it: keyers flicker by a
// few percent from frame to frame, which would make every mask-driven effect shimmer. Small
// alpha changes are eased in, large ones are followed at once. Output is premultiplied.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;  // host input, read over its whole allocated texture
uniform sampler2D prevTex;       // this pass's output of the previous frame
uniform float amin;              // least share of a change taken per frame (1 - keep)
uniform float warm;              // 0 while the history side may still be undefined

void main()
{
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);

    // An alpha step of 0.1 starts to bypass the smoothing; 0.45 or more is taken whole, so a
    // person entering or leaving the key is never dragged.
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float alpha = c.a;
    if (warm > 0.5) {
        alpha = mix(p.a, c.a, k);
        // The pair is stored in 8 bits: a gap of a few steps whose share (k x gap) rounds back
        // to nothing would stay for ever, a ghost where a person left. Moving at least one
        // step towards the input, never past it, closes every gap.
        const float STEP = 1.0 / 255.0;
        alpha = c.a > p.a ? max(alpha, min(c.a, p.a + STEP)) : min(alpha, max(c.a, p.a - STEP));
    }

    // Colour is carried straight. Below 0.02 alpha the current pixel's colour is mostly
    // quantisation noise, so the previous frame's colour is kept under the fading alpha.
    vec3 straight = vec3(0.0);
    if (c.a > 0.02) {
        straight = c.rgb / c.a;
    } else if (p.a > 0.001) {
        straight = p.rgb / p.a;
    }

    fragColor = vec4(straight * alpha, alpha);
}
