// ---------------------------------------------------------------- coordinates
// width over height of the pass being drawn
float ASPECT() {
    return resolution.x / max(resolution.y, 1.0);
}

// one output pixel in P space (picture height 1)
float PX() {
    return 1.0 / max(resolution.y, 1.0);
}

// uv to aspect-correct P space
vec2 toP(vec2 uv) {
    return vec2(uv.x * ASPECT(), uv.y);
}

// P space back to uv
vec2 toUV(vec2 P) {
    return vec2(P.x / ASPECT(), P.y);
}

// counter-clockwise rotation by a radians
mat2 rot2(float a) {
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

