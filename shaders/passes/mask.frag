#version 410 core
// Reduces the input to the 480-wide field grid: r = person mask, a = luminance x alpha. Each
// field texel averages a 2 x 2 supersample of the input so thin key edges do not alias.
// A second output keeps, in 32-bit float, the average luma of the premultiplied colour at the
// same four taps: what the motion field pass would otherwise read the input four times for.
// It is written exactly as that pass wrote it, at the loop's own coordinates, so the compiler
// gives the very same number (the same sum folded into the loop below came out one rounding
// apart at a few texels).
in vec2 uv;
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 inputLuma;

uniform sampler2D inputTexture;
uniform vec2 maxUV;       // used fraction of the host texture
uniform vec2 fieldTexel;  // one field texel in uv
uniform int maskMode;     // 0 alpha, 1 luma key, 2 full frame (MaskMode)
uniform float lumaKey;

const vec3 LUMA = vec3(0.299, 0.587, 0.114);

// Luma of the premultiplied colour: transparent input counts as black.
float lumaTap(vec2 q)
{
    return dot(texture(inputTexture, clamp(q, 0.0, 1.0) * maxUV).rgb, LUMA);
}

void main()
{
    // Quarter-texel offsets place the four taps at the centres of a 2 x 2 sub-grid.
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    int mode = maskMode;

    float m = 0.0;
    float l = 0.0;
    for (int t = 0; t < 4; ++t) {
        vec2 q = uv + taps[t];
        vec4 c = texture(inputTexture, clamp(q, 0.0, 1.0) * maxUV);
        vec3 s = (c.a > 1e-4) ? c.rgb / c.a : vec3(0.0);
        float y = dot(s, LUMA);
        float tapMask = c.a;
        if (mode == 1) {
            // A soft 0.08-wide ramp around the key; fully transparent pixels never key in.
            tapMask = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * step(1e-4, c.a);
        } else if (mode == 2) {
            tapMask = 1.0;
        }
        m += tapMask;
        l += y * c.a;
    }

    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
    float lc = (lumaTap(uv + vec2(-o.x, -o.y)) + lumaTap(uv + vec2(o.x, -o.y))
              + lumaTap(uv + vec2(-o.x, o.y)) + lumaTap(uv + vec2(o.x, o.y))) * 0.25;
    inputLuma = vec4(lc, 0.0, 0.0, 1.0);
}
