// ---------------------------------------------------------------- ZUNA helpers
// straight input colour at uv p
vec3 S(vec2 p) { return srcRGB(p); }

// luma of the straight input colour at uv p
float LU(vec2 p) { return luma(srcRGB(p)); }

// whole steps of r per second since start
float tick(float r) { return floor(time * r); }

// per-pixel film grain of strength amt, centred on 0 and changing every frame
float grain(float amt) {
    precise vec2 at = gl_FragCoord.xy + fract(time * 13.7) * 97.0;  // a fused step moves the hash
    return (hash21(at) - 0.5) * amt;
}

// RGB to HSV (hue 0..1)
vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.b, c.g, K.w, K.z), vec4(c.g, c.b, K.x, K.y), step(c.b, c.g));
    vec4 q = mix(vec4(p.x, p.y, p.w, c.r), vec4(c.r, p.y, p.z, p.x), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

// HSV (hue 0..1) to RGB
vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

// fully bright colour of hue h (wrapped) and saturation sat
vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }

// v with its contrast around 0.5 raised by c, clamped to 0..1
float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel edge strength of the input luma, taps r pixels apart
float edgeMag(vec2 uv, float r) {
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// straight colour blurred over a disc of r pixels (centre plus two rings of eight taps)
vec3 blurR(vec2 uv, float r) {
    vec2 px = 1.0 / resolution;
    vec3 acc = S(uv) * 2.0;
    for (int i = 0; i < 8; ++i) {
        float ang = float(i) * 0.785398 + 0.39;
        vec2 dir = vec2(cos(ang), sin(ang)) * px;
        acc += S(uv + dir * r) * 1.0;
        acc += S(uv + dir * r * 0.5) * 1.5;
    }
    // 2 + 8 x (1 + 1.5)
    return acc / 22.0;
}

// cellular noise: distances to the nearest and second-nearest feature points
vec2 vor(vec2 q) {
    vec2 base = floor(q);
    float d1 = 9.0;
    float d2 = 9.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 cell = base + vec2(float(i), float(j));
            float d = length(q - (cell + hash22(cell)));
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec2(d1, d2);
}

// final premultiplied output: relit by Volume_3D. The framework lays it over the host's input
// by Mix (the effect names Mix as its blend amount), after Studio 3D and the reveal.
vec4 finish(vec3 col, float alpha, vec2 uv) {
    vec3 c = clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0);
    float aa = clamp(alpha, 0.0, 1.0);
    return safePM(vec4(c * aa, aa));
}
// ---------------------------------------------------------------- end ZUNA helpers

// uv, aspect position P, pixel size tx, input s4 (premultiplied), its alpha a, straight colour
// s and luma L of this fragment. One line: line continuations are not core GLSL 4.10.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

// Radial blur: every pixel averages 20 samples on the line towards the centre, then is
// warmed, given a glow and handed to finish.
void main() {
    SETUP
    vec2 c = vec2(Center_X, Center_Y);
    vec2 d = uv - c;
    // Premultiplied sum, so transparent samples add nothing to the colour.
    vec4 acc = vec4(0.0);
    for (int i = 0; i < 20; ++i) {
        acc += srcPM(c + d * (1.0 - Amount * 0.3 * float(i) / 19.0));
    }
    acc /= 20.0;
    vec3 col = acc.a > 1e-4 ? acc.rgb / acc.a : vec3(0.0);
    col = col * mix(vec3(1.0), vec3(1.25, 0.9, 0.6), Warm * 0.6)
        + pow(luma(col), 2.0) * Glow * 0.5;
    fragColor = finish(col, acc.a, uv);
}
