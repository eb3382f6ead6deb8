// ---------------------------------------------------------------- OrvFX common
// Shared vocabulary of every effect program: reading the input and the framework's buffers,
// coordinate spaces, hashes and noise, colour helpers, premultiplied output, brand kit.
// Sections: uniforms, input access, buffers, coordinates, hashes and noise, colour,
// premultiplied output, brand kit.
//
// Expects in front of it: the host uniforms (resolution, time, inputTexture, fragColor), one
// float uniform per host parameter (Scope, Mask_Source, Luma_Key and Inertia are read here) and
// the safe-math functions. Positions are uv (0..1 across the visible picture, y up) unless a
// name says otherwise; colours are premultiplied unless a function says it works on straight
// colour.

#define PI 3.14159265359
#define TAU 6.28318530718

// ---------------------------------------------------------------- uniforms
// Declared in every program so that effect code always compiles; the ones an effect did not
// ask for are simply never bound.
uniform vec2 maxUV;             // used fraction of the host input texture
uniform sampler2D maskField;    // r mask, g soft, b wide, a luma
uniform vec2 fieldTexel;        // one field-grid texel in uv
uniform float beatClock;        // host bars elapsed, fractional
uniform sampler2D motionField;  // r motion history, g raw motion, b luma
uniform sampler2D physField;    // rg body velocity (uv/s), ba spring displacement (uv)
uniform sampler2D stateTex;     // the effect's own memory
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;     // past input frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;       // the effect's smaller pre-pass
uniform vec2 preTexel;

// Brand overlay (text lines and a logo)
uniform sampler2D brandTex;     // one text line per row, coverage in r
uniform vec4 brandRow[16];      // x used u width, y v top, z v bottom, w width in line heights
uniform int brandLines;
uniform sampler2D brandLogo;    // premultiplied, mipmapped
uniform vec4 brandLogoInfo;     // x loaded, y aspect, z placement, w opacity
uniform vec4 brandLogoPos;      // xy offset, z size, w reference size for the mip choice

// luma is defined with the colour helpers but already needed by the mask accessor
float luma(vec3 c);

// ---------------------------------------------------------------- input access
// host input at p, premultiplied; off-picture positions read the nearest edge
vec4 srcPM(vec2 p) {
    return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV);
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

// ---------------------------------------------------------------- hashes and noise
// No sine and no texture: sine-based hashes band on some GPUs at large arguments.

// pseudo-random value in 0..1
float hash11(float p) {
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

// pseudo-random value in 0..1
float hash21(vec2 p) {
    vec3 q = fract(p.xyx * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// two pseudo-random values in 0..1
vec2 hash22(vec2 p) {
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract(vec2((q.x + q.y) * q.z, (q.x + q.z) * q.y));
}

// three pseudo-random values in 0..1
vec3 hash32(vec2 p) {
    vec3 q = fract(p.xyx * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract(vec3((q.x + q.y) * q.z, (q.x + q.z) * q.y, (q.y + q.z) * q.x));
}

// value noise in 0..1 on the integer lattice
float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// x modulo 289, keeps the permutation polynomial exact in float
vec3 _m289(vec3 x) { return x - floor(x / 289.0) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x / 289.0) * 289.0; }

// permutation polynomial (34x + 1) x mod 289
vec4 _perm(vec4 x) { return _m289((34.0 * x + 1.0) * x); }

// first-order approximation of the inverse square root near 1
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

// 3D simplex noise, about -1..1
float snoise(vec3 v) {
    // Skew into the simplex grid and find the containing simplex.
    vec3 i = floor(v + dot(v, vec3(1.0 / 3.0)));
    vec3 x0 = v - i + dot(i, vec3(1.0 / 6.0));
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g, l.zxy);
    vec3 i2 = max(g, l.zxy);
    vec3 x1 = x0 - i1 + 1.0 / 6.0;
    vec3 x2 = x0 - i2 + 1.0 / 3.0;
    vec3 x3 = x0 - 0.5;

    // Hash the four corners.
    i = _m289(i);
    vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0))
                         + i.y + vec4(0.0, i1.y, i2.y, 1.0))
                   + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients from a 7 x 7 grid folded onto an octahedron.
    float n = 0.142857142857;
    vec3 ns = vec3(2.0 * n, 0.5 * n - 1.0, n);
    vec4 j = p - 49.0 * floor(p * n * n);
    vec4 x_ = floor(j * n);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.y;
    vec4 y = y_ * ns.x + ns.y;
    vec4 h = 1.0 - abs(x) - abs(y);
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

// five octaves of value noise, in 0..1
float fbm2(vec2 p) {
    float sum = 0.0;
    float amp = 0.5;
    for (int k = 0; k < 5; ++k) {
        sum += amp * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        amp *= 0.5;
    }
    // Divide by the sum of the amplitudes so the result never leaves 0..1.
    return sum / 0.96875;
}

// four octaves of simplex noise, centred on 0.5
float fbm3(vec3 p) {
    float sum = 0.0;
    float amp = 0.5;
    for (int k = 0; k < 4; ++k) {
        sum += amp * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        amp *= 0.5;
    }
    return 0.5 + 0.5 * sum / 0.9375;
}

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

// ---------------------------------------------------------------- premultiplied output
// straight colour and coverage to premultiplied, both clamped to 0..1
vec4 outPM(vec3 c, float a) {
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// valid premultiplied output: transparent black for NaN or infinity, else clamped with rgb <= a
vec4 safePM(vec4 c) {
    // Hosts composite premultiplied: rgb above alpha shows as a bright fringe, and a NaN
    // would spread through every later blur, so both are stopped here.
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}

// premultiplied top over under
vec4 over(vec4 top, vec4 under) {
    return top + under * (1.0 - top.a);
}

// lays a premultiplied overlay over straight col with coverage alpha (both updated)
void hudOver(inout vec3 col, inout float alpha, vec4 hud) {
    float na = hud.a + alpha * (1.0 - hud.a);
    // Over fully transparent areas keep the colour as it is rather than dividing by zero.
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

// ---------------------------------------------------------------- brand kit
// Text lines are addressed in line heights: x from 0 to the line width, y 0 bottom .. 1 top.

// width of text line k in line heights, 0 for a line that does not exist
float brandW(int k) {
    // The row table holds 16 lines; a larger count must not index past it.
    if (k < 0 || k >= brandLines || k >= 16) return 0.0;
    return brandRow[k].w;
}

// coverage of text line k at q (line-height units), 0 outside the line
float brandInk(int k, vec2 q) {
    if (k < 0 || k >= brandLines || k >= 16) return 0.0;
    vec4 r = brandRow[k];
    float w = brandW(k);
    if (q.x < 0.0 || q.x > w || q.y < 0.0 || q.y > 1.0) return 0.0;
    return texture(brandTex, vec2(q.x / max(w, 1e-4) * r.x, mix(r.z, r.y, q.y))).r;
}

// coverage of line k with its bottom-left corner at org in P space, line height h
float brandText(int k, vec2 P, vec2 org, float h) {
    return brandInk(k, (P - org) / h);
}

// coverage of line k aligned left on org
float brandL(int k, vec2 P, vec2 org, float h) {
    return brandText(k, P, org, h);
}

// coverage of line k aligned right on org
float brandR(int k, vec2 P, vec2 org, float h) {
    return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h);
}

// coverage of line k centred on org
float brandC(int k, vec2 P, vec2 org, float h) {
    return brandText(k, P, org - vec2(brandW(k) * h * 0.5, 0.0), h);
}

// coverage of line k aligned left, emboldened by b
float brandLB(int k, vec2 P, vec2 org, float h, float b) {
    if (b <= 0.0) return brandL(k, P, org, h);
    return max(brandL(k, P, org, h), brandL(k, P - vec2(b * 0.075 * h, 0.0), org, h));
}

// coverage of line k aligned right, emboldened by b
float brandRB(int k, vec2 P, vec2 org, float h, float b) {
    if (b <= 0.0) return brandR(k, P, org, h);
    return max(brandR(k, P, org, h), brandR(k, P + vec2(b * 0.075 * h, 0.0), org, h));
}

// whether a logo is loaded
bool brandHasLogo() {
    return brandLogoInfo.x > 0.5;
}

// whether the logo is placed "With Text"
bool brandWithText() {
    return brandHasLogo() && int(floor(brandLogoInfo.z + 0.5)) == 1;
}

// logo width over height, never degenerate
float brandLogoAsp() {
    return max(brandLogoInfo.y, 0.05);
}

// logo colour at q (0..1 in its box, y up) at mip level lod, premultiplied, times the opacity
vec4 brandLogoPML(vec2 q, float lod) {
    if (!brandHasLogo()) return vec4(0.0);
    if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0) return vec4(0.0);
    // Explicit level: the logo is read inside per-pixel branches, where implicit
    // derivatives are undefined on some drivers.
    return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}

// mip level for a logo box h tall in P units
float brandLogoLod(float h) {
    return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0)));
}

// logo colour at q at full resolution
vec4 brandLogoPM(vec2 q) {
    return brandLogoPML(q, 0.0);
}

// logo box of height h with its bottom-left corner at org in P space
vec4 brandLogoAt(vec2 P, vec2 org, float h) {
    return brandLogoPML((P - org) / vec2(h * brandLogoAsp(), h), brandLogoLod(h));
}

// width a logo beside a text line of height h takes, 0 unless placed with text
float brandLogoGap(float h) {
    if (!brandWithText()) return 0.0;
    return h * 1.25 * brandLogoPos.z * brandLogoAsp() + h * 0.35;
}

// logo to the left of a text line whose bottom-left corner is textOrg
vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h) {
    if (!brandWithText()) return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x - brandLogoGap(h), textOrg.y + (h - lh) * 0.5)
             + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}

// logo right after a text line of width textW
vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW) {
    if (!brandWithText()) return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x + textW + h * 0.35, textOrg.y + (h - lh) * 0.5)
             + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}

// finished colour c with the screen-anchored logo (placements 2 to 6) laid over it
vec4 brandScreen(vec4 c, vec2 uv) {
    if (!brandHasLogo()) return c;
    int place = int(floor(brandLogoInfo.z + 0.5));
    if (place < 2) return c;
    float A = ASPECT();
    float h = 0.16 * brandLogoPos.z;
    float w = h * brandLogoAsp();
    if (w > 0.92 * A) {
        h *= 0.92 * A / w;
        w = 0.92 * A;
    }
    float m = 0.045;
    vec2 org;
    if (place == 2) org = vec2(m, 1.0 - m - h);
    else if (place == 3) org = vec2(A - m - w, 1.0 - m - h);
    else if (place == 4) org = vec2(m, m);
    else if (place == 5) org = vec2(A - m - w, m);
    else org = vec2((A - w) * 0.5, (1.0 - h) * 0.5);
    org += brandLogoPos.xy * vec2(A, 1.0);
    vec4 l = brandLogoAt(toP(uv), org, h);
    return l + c * (1.0 - l.a);
}
