// ---------------------------------------------------------------- buffers
// motion field at p: r history, g raw motion, b luma
vec4 motionAt(vec2 p) {
    return texture(motionField, clamp(p, 0.0, 1.0));
}

// body velocity at p, uv per second
vec2 bodyVel(vec2 p) {
    return texture(physField, clamp(p, 0.0, 1.0)).rg;
}

// inertial spring displacement at p, uv
vec2 inertiaD(vec2 p) {
    return texture(physField, clamp(p, 0.0, 1.0)).ba;
}

// state buffer at p, filtered
vec4 stateAt(vec2 p) {
    return texture(stateTex, clamp(p, 0.0, 1.0));
}

// state texel under p, unfiltered; the index is clamped so p = 1 reads the last texel
vec4 stateCell(vec2 p) {
    ivec2 s = textureSize(stateTex, 0);
    ivec2 i = clamp(ivec2(p * vec2(s)), ivec2(0), s - 1);
    return texelFetch(stateTex, i, 0);
}

// past input frame i at p (0 newest); any i other than 0, 1, 2 reads the oldest
vec4 echoAt(int i, vec2 p) {
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, q);
    if (i == 1) return texture(echoTex1, q);
    if (i == 2) return texture(echoTex2, q);
    return texture(echoTex3, q);
}

// pre-pass buffer at p, filtered
vec4 preAt(vec2 p) {
    return texture(preTex, clamp(p, 0.0, 1.0));
}

// pre-pass texel under p, unfiltered (per-cell data costs one read)
vec4 preCell(vec2 p) {
    ivec2 s = textureSize(preTex, 0);
    ivec2 i = clamp(ivec2(p * vec2(s)), ivec2(0), s - 1);
    return texelFetch(preTex, i, 0);
}

