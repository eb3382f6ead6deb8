// ---------------------------------------------------------------- input access
// host input at p, premultiplied; off-picture positions read the nearest edge
vec4 srcPM(vec2 p) {
#ifdef FX_EDGE_SAMPLED_INPUT
    // Compiled for frames whose input is the whole texture and clamps to its own edge when
    // sampled, which then reads the same texels without the clamp (input_sampling.h).
    return texture(inputTexture, p);
#else
    return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV);
#endif
}

// host input at p as straight colour (black where alpha is too small to divide by)
vec3 srcRGB(vec2 p) {
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// person mask at full resolution: 1 for Full Frame, a luma key, or the input alpha
float maskAt(vec2 p) {
    if (Scope < 0.5) return 1.0;
    vec4 c = srcPM(p);
    if (int(floor(Mask_Source + 0.5)) == 1) {
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s)) * step(1e-4, c.a);
    }
    return c.a;
}

// mask field at p: r mask, g soft, b wide, a luma
vec4 field(vec2 p) {
    return texture(maskField, clamp(p, 0.0, 1.0));
}

// gradient of one mask-field channel (0 r .. 3 a) in uv units; for masks it points inwards
vec2 fieldGrad(vec2 p, int ch) {
    // An out-of-range vector index is undefined in GLSL, so keep ch on the four channels.
    int k = clamp(ch, 0, 3);
    vec2 e = 1.5 * fieldTexel;
    float gx = (field(p + vec2(e.x, 0.0))[k] - field(p - vec2(e.x, 0.0))[k]) / (2.0 * e.x);
    float gy = (field(p + vec2(0.0, e.y))[k] - field(p - vec2(0.0, e.y))[k]) / (2.0 * e.y);
    return vec2(gx, gy);
}

