// ---------------------------------------------------------------- hashes and noise
// No sine and no texture: sine-based hashes band on some GPUs at large arguments.
// fract() of products in the thousands turns one rounding step into a visible jump, so every
// step a hash depends on is `precise` and written out as scalar arithmetic: no driver may fuse
// a multiply into an add (as dot() is free to) or reorder the steps, and every GPU draws the
// same values. Callers computing a hash's input do the same.

// pseudo-random value in 0..1
float hash11(float x) {
    precise float p = fract(x * 0.1031);
    p = p * (p + 33.33);
    p = p * (p + p);
    return fract(p);
}

// q = fract(p.xyx * k), then q += dot(q, q.yzx + 33.33) (or q.yxz when `yxz`) in the order
// of dot(): x term, plus y term, plus z term
vec3 _hashSeed(vec2 p, vec3 k, bool yxz) {
    precise vec3 q = fract(vec3(p.x * k.x, p.y * k.y, p.x * k.z));
    precise float d = yxz ? q.x * (q.y + 33.33) + q.y * (q.x + 33.33) + q.z * (q.z + 33.33)
                          : q.x * (q.y + 33.33) + q.y * (q.z + 33.33) + q.z * (q.x + 33.33);
    q = q + d;
    return q;
}

// pseudo-random value in 0..1
float hash21(vec2 p) {
    vec3 q = _hashSeed(p, vec3(0.1031), false);
    precise float h = (q.x + q.y) * q.z;
    return fract(h);
}

// two pseudo-random values in 0..1
vec2 hash22(vec2 p) {
    vec3 q = _hashSeed(p, vec3(0.1031, 0.1030, 0.0973), false);
    precise vec2 h = vec2((q.x + q.y) * q.z, (q.x + q.z) * q.y);
    return fract(h);
}

// three pseudo-random values in 0..1
vec3 hash32(vec2 p) {
    vec3 q = _hashSeed(p, vec3(0.1031, 0.1030, 0.0973), true);
    precise vec3 h = vec3((q.x + q.y) * q.z, (q.x + q.z) * q.y, (q.y + q.z) * q.x);
    return fract(h);
}

// value noise in 0..1 on the integer lattice; mix() written out, as drivers expand it
// differently
float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    precise vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    precise float ab = a + (b - a) * u.x;
    precise float cd = c + (d - c) * u.x;
    precise float n = ab + (cd - ab) * u.y;
    return n;
}

// x modulo 289, keeps the permutation polynomial exact in float
vec3 _m289(vec3 x) {
    precise vec3 r = x - floor(x / 289.0) * 289.0;
    return r;
}
vec4 _m289(vec4 x) {
    precise vec4 r = x - floor(x / 289.0) * 289.0;
    return r;
}

// permutation polynomial (34x + 1) x mod 289
vec4 _perm(vec4 x) {
    precise vec4 r = (34.0 * x + 1.0) * x;
    return _m289(r);
}

// first-order approximation of the inverse square root near 1
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

// 3D simplex noise, about -1..1. The lattice cell, the corner offsets and the gradient index
// go through floor() and step(), so they are precise: a fused or reordered step there picks
// another corner or gradient; the smooth kernel after them is left to the driver.
float snoise(vec3 v) {
    // Skew into the simplex grid and find the containing simplex.
    const float third = 1.0 / 3.0;
    const float sixth = 1.0 / 6.0;
    precise float skew = v.x * third + v.y * third + v.z * third;
    precise vec3 i = floor(v + skew);
    precise float unskew = i.x * sixth + i.y * sixth + i.z * sixth;
    precise vec3 x0 = v - i + unskew;
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g, l.zxy);
    vec3 i2 = max(g, l.zxy);
    precise vec3 x1 = x0 - i1 + 1.0 / 6.0;
    precise vec3 x2 = x0 - i2 + 1.0 / 3.0;
    precise vec3 x3 = x0 - 0.5;

    // Hash the four corners.
    i = _m289(i);
    precise vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0))
                                 + i.y + vec4(0.0, i1.y, i2.y, 1.0))
                           + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients from a 7 x 7 grid folded onto an octahedron.
    const float n = 0.142857142857;
    vec3 ns = vec3(2.0 * n, 0.5 * n - 1.0, n);
    precise vec4 j = p - 49.0 * floor(p * n * n);
    precise vec4 x_ = floor(j * n);
    precise vec4 y_ = floor(j - 7.0 * x_);
    precise vec4 x = x_ * ns.x + ns.y;
    precise vec4 y = y_ * ns.x + ns.y;
    precise vec4 h = 1.0 - abs(x) - abs(y);
    vec4 b0 = vec4(x.x, x.y, y.x, y.y);
    vec4 b1 = vec4(x.z, x.w, y.z, y.w);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
    vec3 g0 = vec3(a0.x, a0.y, h.x);
    vec3 g1 = vec3(a0.z, a0.w, h.y);
    vec3 g2 = vec3(a1.x, a1.y, h.z);
    vec3 g3 = vec3(a1.z, a1.w, h.w);
    vec4 nrm = _tis(vec4(dot(g0, g0), dot(g1, g1), dot(g2, g2), dot(g3, g3)));
    g0 *= nrm.x;
    g1 *= nrm.y;
    g2 *= nrm.z;
    g3 *= nrm.w;

    // Radial kernel of each corner.
    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

// five octaves of value noise, in 0..1. Each octave turns p by 0.5 radians (cos and sin of
// 0.5 as constants: a driver's own cos and sin may differ in the last place), scales it and
// shifts it, in the order of rot2(0.5) * p * 2.03 + 11.7.
float fbm2(vec2 p) {
    const float c = 0.87758256189037271;
    const float s = 0.47942553860420301;
    precise vec2 q = p;
    float sum = 0.0;
    float amp = 0.5;
    for (int k = 0; k < 5; ++k) {
        sum += amp * vnoise(q);
        precise vec2 r = vec2(c * q.x + -s * q.y, s * q.x + c * q.y);
        q = r * 2.03 + 11.7;
        amp *= 0.5;
    }
    // Divide by the sum of the amplitudes so the result never leaves 0..1.
    return sum / 0.96875;
}

// four octaves of simplex noise, centred on 0.5
float fbm3(vec3 p) {
    float sum = 0.0;
    float amp = 0.5;
    precise vec3 q = p;
    for (int k = 0; k < 4; ++k) {
        sum += amp * snoise(q);
        q = q * 2.02 + vec3(5.1, 1.7, 9.3);
        amp *= 0.5;
    }
    return 0.5 + 0.5 * sum / 0.9375;
}
