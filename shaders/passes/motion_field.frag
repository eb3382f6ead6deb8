#version 410 core
// Field-grid motion map: g = how much the luminance changed since last frame, r = a trail of
// that motion which spreads to its neighbours and fades, b = this frame's luminance, kept as
// the reference for the next frame.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D lumaTex;  // mask.frag's second output: the luma of the premultiplied input
uniform sampler2D prevTex;  // this pass's output of the previous frame
uniform vec2 fieldTexel;
uniform float sens;   // 0..1 sensitivity
uniform float decay;  // per-frame trail decay, already adjusted to the frame time
uniform float warm;   // 0 until the previous side holds a real frame

void main()
{
    // Luma of the premultiplied colour (transparent input counts as black), on the mask pass's
    // 2 x 2 supersample. Fetched, not filtered: the texel itself, to the last bit.
    float lc = texelFetch(lumaTex, ivec2(gl_FragCoord.xy), 0).r;

    vec4 p = texture(prevTex, uv);

    // Sensitivity 0 needs a luma step of 0.14 to start counting, sensitivity 1 only 0.012; the
    // ramp is 2.5 times the threshold wide (plus 0.02) so noise fades in rather than pops.
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;

    float nb = (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r
              + texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r
              + texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r
              + texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r) * 0.25;

    // Half own history, half neighbours: the trail diffuses outwards while it fades.
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);

    fragColor = vec4(hist, raw, lc, 1.0);
}
