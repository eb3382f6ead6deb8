// ---------------------------------------------------------------- colour
// Rec. 601 luma of a straight colour
float luma(vec3 c) {
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// four-stop gradient map, t clamped to 0..1 (a at 0, d at 1)
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d) {
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}

// colour of a 0xRRGGBB integer
vec3 hex(int h) {
    return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0;
}

