#version 410 core
// Debris render: the effect's output with the 96 pieces laid over and under it, written as the
// final premultiplied colour of the host's framebuffer.
//
// The pieces that can touch a pixel are listed per cell of a coarse grid by the bins pass; the
// pixel visits those in index order, which gives the same picture as visiting all 96. The
// program runs only in the blocks of cells that a piece can touch (blocks.vert); plain.frag
// draws the others.
// Each piece is drawn analytically from its state (no meshes, no sorting): perspective from
// its depth, motion blur along its travel, a shape from the material, lit like an object in
// the room or glowing by itself, melting into a soft blur as it dies. Pieces flying at the
// camera (depth below -0.05) lie in front of the effect, the others behind it; within a layer
// a higher index lies over a lower one.
//
// Sections: helpers; per-piece setup and rejection; shapes; lighting and coverage; composite.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;     // this frame's effect output (premultiplied)
uniform sampler2D atlasTex;  // the piece atlas, newest side
// Which pieces can touch each cell of the grid, and above the grid the piece table: nine
// rows of what every pixel would otherwise compute alike for a piece (bins.frag).
uniform sampler2D binTex;
uniform vec2 binGrid;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
// The shape is fixed when the program is built (the unit puts "#define FX_DEBRIS_SHAPE n"
// after the version line): branches on a uniform cost every shape's code per piece on some
// drivers, a constant leaves only this shape's.
const int mShape = FX_DEBRIS_SHAPE;

const float DCAM = 2.0;  // the camera about two frame heights from the performer
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);  // key light, as Studio 3D's

// ---- Helpers ----------------------------------------------------------------------------------

// fract() of products in the thousands: every step is precise and dot() is written out, so no
// driver may fuse or reorder them and every GPU draws the same pieces. Callers computing its
// input keep it precise as well.
float h21(vec2 a)
{
    precise vec2 p = fract(vec2(a.x * 123.34, a.y * 456.21));
    precise float d = p.x * (p.x + 45.32) + p.y * (p.y + 45.32);
    p = p + d;
    precise float h = p.x * p.y;
    return fract(h);
}

vec3 unpm(vec4 x, vec3 fallback)
{
    return x.a > 1e-3 ? x.rgb / x.a : fallback;
}

// atan defined everywhere, so that every platform agrees at the centre.
float satan(float y, float x)
{
    return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x);
}

// The piece's tile of the atlas at t (0..1 inside the tile).
vec4 atlasAt(vec2 tile, vec2 t)
{
    return texture(atlasTex, (tile + t) / vec2(12.0, 8.0));
}

// Highlight of the key light mirrored by a surface of normal n, seen from the camera.
float specular(vec3 n, float power)
{
    return pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), power);
}

vec4 over(vec4 top, vec4 below)
{
    return top + below * (1.0 - top.a);
}

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec2 ctr = vec2(aspect * 0.5, 0.5);
    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    float floorShadow = 0.0;
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;
    // Light bounced from the effect around the pixel and from the floor below it: the same for
    // every piece, so read once per pixel rather than once per piece.
    vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) +
                texture(fxTex, uv - vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv + vec2(0.0, 0.05)) +
                texture(fxTex, uv - vec2(0.0, 0.05));
    vec3 env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
    vec3 floorLight = unpm(texture(fxTex, vec2(uv.x, 0.04)), env) * 0.25;

    // Only the pieces listed for this pixel's cell, in index order. One loop over the four
    // words rather than a loop per word: some drivers run a loop's body at least once even
    // when no pixel of the group enters it, so each loop costs one piece more everywhere.
    ivec2 cell = clamp(ivec2(floor(uv * binGrid)), ivec2(0), ivec2(binGrid) - 1);
    int tableRow = int(binGrid.y);
    vec4 listed = texelFetch(binTex, cell, 0);
    uint words[4] = uint[4](uint(listed.x), uint(listed.y), uint(listed.z), uint(listed.w));
    int word = 0;
    uint bits = words[0];
    for (;;) {
        while (bits == 0u && word < 3) {
            ++word;
            bits = word == 1 ? words[1] : word == 2 ? words[2] : words[3];
        }
        if (bits == 0u) {
            break;
        }
        {
            int index = word * 24 + findLSB(bits);
            bits &= bits - 1u;
            // ---- Per-piece setup and rejection ------------------------------------------------
            // What does not depend on the pixel comes from the piece table (bins.frag).
            float i = float(index);
            ivec2 row = ivec2(index, tableRow);
            vec4 T0 = texelFetch(binTex, row, 0);
            vec4 T1 = texelFetch(binTex, row + ivec2(0, 1), 0);
            vec4 T2 = texelFetch(binTex, row + ivec2(0, 2), 0);
            vec2 cp = T0.xy;
            float ext = T0.z;
            vec2 vP = T1.xy;
            float spd = T1.z;
            float life = T2.x;
            vec2 dp0 = P - cp;

            // Soft contact shadow in the bottom of the frame, before the reach test.
            float hgt = T1.w - 0.03;
            vec4 T8 = texelFetch(binTex, row + ivec2(0, 8), 0);
            if (hgt < 0.2 && uv.y < 0.08) {
                vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
                floorShadow = max(floorShadow, exp(-dot(sp, sp) / T8.x) * T8.y * T8.z * 0.5);
            }
            if (dot(dp0, dp0) > ext * ext) {
                continue;
            }
            if (life <= 0.0) {
                continue;
            }

            vec4 T3 = texelFetch(binTex, row + ivec2(0, 3), 0);
            vec4 T4 = texelFetch(binTex, row + ivec2(0, 4), 0);
            vec4 T5 = texelFetch(binTex, row + ivec2(0, 5), 0);
            vec4 T6 = texelFetch(binTex, row + ivec2(0, 6), 0);
            float age = T2.y;
            float ph = T2.z;
            float endB = T2.w;
            float sz = T3.x;
            float blurLen = T3.y;
            vec2 fl = T3.zw;
            vec2 dp = dp0 - fl;
            // One frame of shutter: the coordinate along the travel shrinks, drawing it longer.
            if (spd > 1e-4 && mShape != 3 && mShape != 6) {
                vec2 e = vP / spd;
                dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
            }
            if (mQuant > 0.5) {
                float q = max(sz, 0.004);
                dp = P - (floor(cp / q) + 0.5) * q;
            }
            // Foreshortened when seen edge-on; leaves glide mostly face-on.
            float ct = T4.x;
            float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
            float ca = T4.y;
            float sa = T4.z;
            vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
            vec2 lf = vec2(l.x / fore, l.y);
            vec3 n = T5.xyz;
            float dif = T5.w;
            float backside = ct < 0.0 ? 0.62 : 1.0;

            // ---- Shapes -----------------------------------------------------------------------
            float m = 0.0;
            float emissive = 0.0;
            float thick = 0.0;  // how much of the side face shows
            vec2 tile = vec2(float(index % 12), float(index / 12));
            vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
            // One atlas read per piece: where the shape samples its tile, chosen before the
            // shapes (the tile's centre is the tint of the shapes drawn in one colour).
            vec2 lq = dp / sz;
            vec2 at = mShape <= 2 ? tuv
                    : mShape == 4 ? clamp(l * 0.15 + 0.5, 0.02, 0.98)
                    : mShape == 8 ? clamp(lq * 0.5 + 0.5, 0.02, 0.98)
                                  : vec2(0.5);
            // The shapes drawn in one colour find it in the table.
            vec4 tex = mShape == 3 || mShape == 5 || mShape == 6 || mShape == 7
                           ? texelFetch(binTex, row + ivec2(0, 7), 0)
                           : atlasAt(tile, at);
            float th = satan(lf.y, lf.x);  // the outline angle of the fragment and the polygon
            vec4 pc;
            if (mShape == 0) {
                // Irregular fragment.
                float rr = 0.72 + 0.14 * sin(th * 3.0 + ph) + 0.08 * sin(th * 5.0 + ph * 1.7);
                float r = length(lf);
                m = 1.0 - smoothstep(rr - 0.06, rr, r);
                thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
                pc = tex;
            } else if (mShape == 1) {
                // Cut polygon of 3 to 5 sides; the polished edge catches light.
                float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
                float rp = cos(3.14159 / nn) / cos(mod(th + ph, 6.28318 / nn) - 3.14159 / nn);
                float r = length(lf);
                m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
                thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
                pc = tex;
                pc.rgb += 0.3 * thick * pc.a;
            } else if (mShape == 2) {
                // Leaf with a midrib.
                float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
                m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
                thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
                pc = tex;
                pc.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
                pc.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * pc.a;
            } else if (mShape == 3) {
                // Droplet: a small clear sphere stretched along its travel, with a bright rim
                // where it reflects the room. Its colour is used as is, not lit below.
                vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
                vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
                q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
                float r = length(q);
                m = 1.0 - smoothstep(0.85, 1.0, r);
                vec3 body = unpm(tex, vec3(0.6));
                vec3 nd = vec3(q.x * 0.9, q.y * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
                float rim = 1.0 - nd.z;
                float fr = rim * rim * rim;
                vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
                col += vec3(1.0) * specular(nd, 50.0) * 1.6;
                pc = vec4(col, 0.85 + 0.15 * fr);
                n = nd;
                dif = 1.0;
                backside = 1.0;
            } else if (mShape == 4) {
                // Cloud of three soft lobes that slowly roll around each other.
                float rot = age * (0.6 + 0.4 * fract(ph));
                vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
                vec2 o2 = vec2(cos(ph * 1.7 - rot), sin(ph * 1.7 - rot)) * 0.4;
                float r = length(l);
                m = (exp(-r * r * 2.2) + 0.7 * exp(-dot(l - o1, l - o1) * 3.0) +
                     0.6 * exp(-dot(l - o2, l - o2) * 3.5)) * 0.32;
                pc = tex;
                pc = vec4(unpm(pc, vec3(0.5)), 1.0);
                emissive = mAdditive;
            } else if (mShape == 5) {
                // Light point with a cross flare.
                float r = length(l);
                float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + ph * 5.0);
                m = (exp(-r * r * 14.0) + (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) +
                                           exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) * 0.5) *
                    mix(1.0, tw, mTwinkle);
                vec3 tint = unpm(tex, vec3(1.0));
                pc = vec4(mix(tint, vec3(1.0), 0.35) * 1.6, 1.0);
                emissive = 1.0;
            } else if (mShape == 6) {
                // Spark streak: a bright head with a tail behind it, cooling from white to red.
                vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
                vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
                float len = 1.0 + mStretch * spd * 14.0 + blurLen;
                float along = clamp(q.x / len, -1.0, 0.3);
                m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) *
                    (1.0 - smoothstep(0.0, 0.3, q.x / len));
                m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
                float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
                vec3 tint = unpm(tex, vec3(1.0, 0.7, 0.3));
                vec3 hot = mix(tint, vec3(1.0, 0.95, 0.8), 0.4);
                pc = vec4(mix(hot * 1.8, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
                emissive = 1.0;
            } else if (mShape == 7) {
                // Grain.
                m = 1.0 - smoothstep(0.7, 1.0, length(l));
                vec3 tint = unpm(tex, vec3(0.7));
                pc = vec4(tint * (0.8 + 0.4 * h21(vec2(i, 3.0))), 1.0);
            } else {
                // Pixel square that blinks out in about 18 percent of the 1/15 s slots; snapped,
                // not turned. The slot number reaches 61439 before the clock wraps, far too big
                // for h21's products in a float (past slot 18388 the hash would forget the slot
                // and a piece would never blink or never show), so the hash gets the golden-ratio
                // fraction of the slot instead, 1 + fract(slot * 40503 / 65536): worked in
                // integers, exact, and different for every slot of the clock's cycle.
                uint slot = uint(ptime * 15.0);
                float slotKey = 1.0 + float((slot * 40503u) & 65535u) / 65536.0;
                if (h21(vec2(i, slotKey)) < 0.18) {
                    continue;
                }
                float edge = max(abs(lq.x), abs(lq.y));
                m = edge <= 0.7 ? 1.0 : 0.0;
                thick = edge >= 0.55 ? 0.4 : 0.0;
                pc = tex;
            }

            // ---- Lighting and coverage --------------------------------------------------------
            if (emissive < 0.5 && mShape != 3) {
                vec3 alb = unpm(pc, vec3(0.5));
                float nearFloor = T8.w;
                vec3 floorBounce = floorLight * nearFloor;
                vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 +
                           floorBounce * alb;
                col = mix(col, col * 0.55, thick);  // the side face is in shade
                if (shiny) {
                    col += vec3(1.0) * specular(n, 40.0) * 0.8;
                }
                pc = vec4(min(col, vec3(1.0)) * pc.a, pc.a);
            }
            pc.rgb *= T6.z;  // every piece a little brighter or darker
            if (mShape == 4) {
                float spread = 1.0 + mExpand * (1.0 - life);
                m /= spread * spread;  // gas keeps its mass as it spreads
            }
            if (mShape == 5) {
                m += 0.18 / (1.0 + dot(l, l) * 10.0);  // inverse-square halo
            }
            // End of life: the edges soften into a blob while the piece fades.
            float rb = length(lf);
            float blob = exp(-rb * rb * 1.6) * 0.85;
            m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);
            // Near and far pieces a touch out of focus; far ones hazier and dimmer.
            float dz = T6.x;
            m *= T6.w;
            if (dz > 0.0) {
                pc.rgb *= 1.0 - clamp(dz * 0.18, 0.0, 0.45);
            }
            m *= T6.y;
            if (m <= 0.001) {
                continue;
            }
            bool isFront = dz < -0.05;
            if (emissive > 0.0) {
                vec3 gcol = pc.rgb * m * emissive;
                if (isFront) {
                    glowF += gcol;
                } else {
                    glowB += gcol;
                }
                pc *= 1.0 - emissive;
            }
            pc *= m;
            if (isFront) {
                front = over(pc, front);
            } else {
                back = over(pc, back);
            }
        }
    }

    // ---- Composite --------------------------------------------------------------------------
    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = over(back, gB);
    behind = over(behind, vec4(0.0, 0.0, 0.0, floorShadow));  // black, below all behind
    vec4 res = over(f, behind);  // the effect lies over the pieces behind it
    vec4 infront = over(front, gF);
    vec4 o = over(infront, res);
    float a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(a)), a);
}
