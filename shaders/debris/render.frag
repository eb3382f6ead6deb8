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
// Sections: helpers; a piece from the table; the pixel in the piece's frame; one function per
// shape; lighting and coverage; the layers; main, the steps of a piece.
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
// after the version line, n the value of one of the debris header's shape names):
// branches on a uniform cost every shape's code per piece on some drivers, a constant leaves
// only this shape's. The key light Lk and h21 come from the debris header (common.glsl).
const int mShape = FX_DEBRIS_SHAPE;

// ---- Helpers ----------------------------------------------------------------------------------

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

// ---- A piece from the table --------------------------------------------------------------
// What does not depend on the pixel comes from the piece table (bins.frag), in two reads: what
// the reach test and the contact shadow need, then the rest for the pieces that reach.
struct Piece {
    int index;
    ivec2 row;       // the piece's column of the table
    vec2 cp;         // projected centre (P space)
    float ext;       // reach
    vec2 vP;         // projected velocity
    float spd;
    float height;    // above the bottom (uv)
    float life;
    vec4 lifeRow;    // life, age (s), phase seed, end-of-life blend
    vec4 shadowRow;  // contact shadow: spread, height fade, alive; light bounced from the floor
};

struct Body {
    float age;     // seconds
    float ph;      // phase seed
    float endB;    // end-of-life blend
    float sz;      // drawn size
    float blurLen; // motion blur, in drawn sizes
    vec2 fl;       // flutter offset
    float ct;      // cos tilt
    float ca;      // cos angle
    float sa;      // sin angle
    vec3 n;        // normal
    float dif;     // diffuse term
    vec4 look;     // depth, life fade with blur dimming, brightness, focus
};

Piece ReadPiece(int index, int tableRow)
{
    Piece p;
    p.index = index;
    p.row = ivec2(index, tableRow);
    vec4 T0 = texelFetch(binTex, p.row, 0);
    vec4 T1 = texelFetch(binTex, p.row + ivec2(0, 1), 0);
    vec4 T2 = texelFetch(binTex, p.row + ivec2(0, 2), 0);
    p.cp = T0.xy;
    p.ext = T0.z;
    p.vP = T1.xy;
    p.spd = T1.z;
    p.height = T1.w;
    p.life = T2.x;
    p.lifeRow = T2;
    p.shadowRow = texelFetch(binTex, p.row + ivec2(0, 8), 0);
    return p;
}

Body ReadBody(Piece p)
{
    vec4 T2 = p.lifeRow;
    vec4 T3 = texelFetch(binTex, p.row + ivec2(0, 3), 0);
    vec4 T4 = texelFetch(binTex, p.row + ivec2(0, 4), 0);
    vec4 T5 = texelFetch(binTex, p.row + ivec2(0, 5), 0);
    Body b;
    b.age = T2.y;
    b.ph = T2.z;
    b.endB = T2.w;
    b.sz = T3.x;
    b.blurLen = T3.y;
    b.fl = T3.zw;
    b.ct = T4.x;
    b.ca = T4.y;
    b.sa = T4.z;
    b.n = T5.xyz;
    b.dif = T5.w;
    b.look = texelFetch(binTex, p.row + ivec2(0, 6), 0);
    return b;
}

// Soft contact shadow in the bottom of the frame, before the reach test.
void AddContactShadow(inout float floorShadow, Piece p, vec2 P)
{
    float hgt = p.height - 0.03;
    if (hgt < 0.2 && uv.y < 0.08) {
        vec2 sp = vec2(P.x - p.cp.x, (P.y - 0.03) * 5.0);
        vec4 T8 = p.shadowRow;
        floorShadow = max(floorShadow, exp(-dot(sp, sp) / T8.x) * T8.y * T8.z * 0.5);
    }
}

bool Reaches(Piece p, vec2 P)
{
    vec2 dp0 = P - p.cp;
    return !(dot(dp0, dp0) > p.ext * p.ext) && !(p.life <= 0.0);
}

// ---- The pixel in the piece's frame -------------------------------------------------------
struct Local {
    vec2 dp;         // from the drawn centre, shortened along the travel by the shutter
    vec2 l;          // turned into the piece, in drawn sizes
    vec2 lf;         // l with the tilt's foreshortening undone
    vec2 lq;         // dp in drawn sizes, not turned
    float fore;      // foreshortening
    float backside;  // the back of a piece is darker
};

Local LocalFrame(Piece p, Body b, vec2 P)
{
    Local q;
    q.dp = P - p.cp - b.fl;
    // One frame of shutter: the coordinate along the travel shrinks, drawing it longer.
    if (p.spd > 1e-4 && mShape != fxShapeDroplet && mShape != fxShapeSpark) {
        vec2 e = p.vP / p.spd;
        q.dp -= e * dot(q.dp, e) * (1.0 - 1.0 / (1.0 + b.blurLen));
    }
    if (mQuant > 0.5) {
        float s = max(b.sz, 0.004);
        q.dp = P - (floor(p.cp / s) + 0.5) * s;
    }
    // Foreshortened when seen edge-on; leaves glide mostly face-on.
    q.fore = max(abs(b.ct), mShape == fxShapeLeaf ? 0.38 : 0.2);
    q.l = vec2(b.ca * q.dp.x + b.sa * q.dp.y, -b.sa * q.dp.x + b.ca * q.dp.y) / b.sz;
    q.lf = vec2(q.l.x / q.fore, q.l.y);
    q.lq = q.dp / b.sz;
    q.backside = b.ct < 0.0 ? 0.62 : 1.0;
    return q;
}

// One atlas read per piece: where the shape samples its tile (the tile's centre is the tint of
// the shapes drawn in one colour, which find it in the table instead).
vec4 ShapeTexture(Piece p, Local q)
{
    vec2 tile = vec2(float(p.index % 12), float(p.index / 12));
    vec2 tuv = clamp(q.lf * 0.5 + 0.5, 0.02, 0.98);
    vec2 at = mShape <= fxShapeLeaf ? tuv
            : mShape == fxShapeCloud ? clamp(q.l * 0.15 + 0.5, 0.02, 0.98)
            : mShape == fxShapePixel ? clamp(q.lq * 0.5 + 0.5, 0.02, 0.98)
                                     : vec2(0.5);
    return mShape == fxShapeDroplet || mShape == fxShapeLightPoint || mShape == fxShapeSpark ||
                   mShape == fxShapeGrain
               ? texelFetch(binTex, p.row + ivec2(0, 7), 0)
               : atlasAt(tile, at);
}

// ---- Shapes ---------------------------------------------------------------------------------
// What a shape makes of the pixel: its colour, its coverage m, how much of it glows, how much
// of the side face shows, and the surface it is lit as.
struct Look {
    vec4 pc;
    float m;
    float emissive;
    float thick;
    vec3 n;
    float dif;
    float backside;
    bool hidden;  // not drawn in this frame at all
};

Look Unshaped(Body b, Local q)
{
    Look s;
    s.pc = vec4(0.0);
    s.m = 0.0;
    s.emissive = 0.0;
    s.thick = 0.0;
    s.n = b.n;
    s.dif = b.dif;
    s.backside = q.backside;
    s.hidden = false;
    return s;
}

// Irregular fragment.
Look FragmentShape(Look s, Body b, Local q, vec4 tex)
{
    float th = satan(q.lf.y, q.lf.x);
    float rr = 0.72 + 0.14 * sin(th * 3.0 + b.ph) + 0.08 * sin(th * 5.0 + b.ph * 1.7);
    float r = length(q.lf);
    s.m = 1.0 - smoothstep(rr - 0.06, rr, r);
    s.thick = smoothstep(rr - 0.12 - (1.0 - q.fore) * 0.25, rr - 0.04, r) * 0.35;
    s.pc = tex;
    return s;
}

// Cut polygon of 3 to 5 sides; the polished edge catches light.
Look PolygonShape(Look s, Body b, Local q, vec4 tex)
{
    float th = satan(q.lf.y, q.lf.x);
    float nn = 3.0 + floor(fract(b.ph * 0.37) * 3.0);
    float rp = cos(3.14159 / nn) / cos(mod(th + b.ph, 6.28318 / nn) - 3.14159 / nn);
    float r = length(q.lf);
    s.m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
    s.thick = smoothstep(0.82 * rp - 0.1 - (1.0 - q.fore) * 0.35, 0.82 * rp - 0.02, r);
    s.pc = tex;
    s.pc.rgb += 0.3 * s.thick * s.pc.a;
    return s;
}

// Leaf with a midrib.
Look LeafShape(Look s, Local q, vec4 tex)
{
    vec2 lf = q.lf;
    float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
    s.m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
    s.thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
    s.pc = tex;
    s.pc.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
    s.pc.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * s.pc.a;
    return s;
}

// Droplet: a small clear sphere stretched along its travel, with a bright rim where it
// reflects the room. Its colour is used as is, not lit.
Look DropletShape(Look s, Piece p, Body b, Local q, vec4 tex, vec3 env)
{
    vec2 e = p.spd > 1e-4 ? p.vP / p.spd : vec2(0.0, -1.0);
    vec2 d = vec2(dot(q.dp, e), e.x * q.dp.y - e.y * q.dp.x) / b.sz;
    d.x /= 1.0 + mStretch * p.spd * 8.0 + b.blurLen;
    float r = length(d);
    s.m = 1.0 - smoothstep(0.85, 1.0, r);
    vec3 body = unpm(tex, vec3(0.6));
    vec3 nd = vec3(d.x * 0.9, d.y * 0.9, sqrt(max(1.0 - dot(d, d) * 0.81, 0.0)));
    float rim = 1.0 - nd.z;
    float fr = rim * rim * rim;
    vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
    col += vec3(1.0) * specular(nd, 50.0) * 1.6;
    s.pc = vec4(col, 0.85 + 0.15 * fr);
    s.n = nd;
    s.dif = 1.0;
    s.backside = 1.0;
    return s;
}

// Cloud of three soft lobes that slowly roll around each other; gas keeps its mass as it
// spreads.
Look CloudShape(Look s, Piece p, Body b, Local q, vec4 tex)
{
    vec2 l = q.l;
    float rot = b.age * (0.6 + 0.4 * fract(b.ph));
    vec2 o1 = vec2(cos(b.ph + rot), sin(b.ph + rot)) * 0.45;
    vec2 o2 = vec2(cos(b.ph * 1.7 - rot), sin(b.ph * 1.7 - rot)) * 0.4;
    float r = length(l);
    s.m = (exp(-r * r * 2.2) + 0.7 * exp(-dot(l - o1, l - o1) * 3.0) +
           0.6 * exp(-dot(l - o2, l - o2) * 3.5)) * 0.32;
    s.pc = tex;
    s.pc = vec4(unpm(s.pc, vec3(0.5)), 1.0);
    s.emissive = mAdditive;
    float spread = 1.0 + mExpand * (1.0 - p.life);
    s.m /= spread * spread;
    return s;
}

// Light point with a cross flare and an inverse-square halo.
Look LightPointShape(Look s, Body b, Local q, vec4 tex)
{
    vec2 l = q.l;
    float r = length(l);
    float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(b.ph)) + b.ph * 5.0);
    s.m = (exp(-r * r * 14.0) + (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) +
                                 exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) * 0.5) *
          mix(1.0, tw, mTwinkle);
    vec3 tint = unpm(tex, vec3(1.0));
    s.pc = vec4(mix(tint, vec3(1.0), 0.35) * 1.6, 1.0);
    s.emissive = 1.0;
    s.m += 0.18 / (1.0 + dot(l, l) * 10.0);
    return s;
}

// Spark streak: a bright head with a tail behind it, cooling from white to red.
Look SparkShape(Look s, Piece p, Body b, Local q, vec4 tex)
{
    vec2 e = p.spd > 1e-4 ? p.vP / p.spd : vec2(0.0, 1.0);
    vec2 d = vec2(dot(q.dp, e), e.x * q.dp.y - e.y * q.dp.x) / b.sz;
    float len = 1.0 + mStretch * p.spd * 14.0 + b.blurLen;
    float along = clamp(d.x / len, -1.0, 0.3);
    s.m = exp(-d.y * d.y * 6.0) * smoothstep(-1.0, -0.2, along) *
          (1.0 - smoothstep(0.0, 0.3, d.x / len));
    s.m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + b.ph * 7.0), mTwinkle);
    float cool = smoothstep(0.0, 1.0, b.age / max(mLife, 1e-3));
    vec3 tint = unpm(tex, vec3(1.0, 0.7, 0.3));
    vec3 hot = mix(tint, vec3(1.0, 0.95, 0.8), 0.4);
    s.pc = vec4(mix(hot * 1.8, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
    s.emissive = 1.0;
    return s;
}

// Grain.
Look GrainShape(Look s, Piece p, Local q, vec4 tex)
{
    s.m = 1.0 - smoothstep(0.7, 1.0, length(q.l));
    vec3 tint = unpm(tex, vec3(0.7));
    s.pc = vec4(tint * (0.8 + 0.4 * h21(vec2(float(p.index), 3.0))), 1.0);
    return s;
}

// Pixel square that blinks out in about 18 percent of the 1/15 s slots; snapped, not turned.
// The slot number reaches 61439 before the clock wraps, far too big for h21's products in a
// float (past slot 18388 the hash would forget the slot and a piece would never blink or never
// show), so the hash gets the golden-ratio fraction of the slot instead,
// 1 + fract(slot * 40503 / 65536): worked in integers, exact, and different for every slot of
// the clock's cycle.
Look PixelShape(Look s, Piece p, Local q, vec4 tex)
{
    uint slot = uint(ptime * 15.0);
    float slotKey = 1.0 + float((slot * 40503u) & 65535u) / 65536.0;
    if (h21(vec2(float(p.index), slotKey)) < 0.18) {
        s.hidden = true;
        return s;
    }
    float edge = max(abs(q.lq.x), abs(q.lq.y));
    s.m = edge <= 0.7 ? 1.0 : 0.0;
    s.thick = edge >= 0.55 ? 0.4 : 0.0;
    s.pc = tex;
    return s;
}

// The program's one shape.
Look Shape(Piece p, Body b, Local q, vec3 env)
{
    vec4 tex = ShapeTexture(p, q);
    Look s = Unshaped(b, q);
    if (mShape == fxShapeFragment) return FragmentShape(s, b, q, tex);
    if (mShape == fxShapePolygon) return PolygonShape(s, b, q, tex);
    if (mShape == fxShapeLeaf) return LeafShape(s, q, tex);
    if (mShape == fxShapeDroplet) return DropletShape(s, p, b, q, tex, env);
    if (mShape == fxShapeCloud) return CloudShape(s, p, b, q, tex);
    if (mShape == fxShapeLightPoint) return LightPointShape(s, b, q, tex);
    if (mShape == fxShapeSpark) return SparkShape(s, p, b, q, tex);
    if (mShape == fxShapeGrain) return GrainShape(s, p, q, tex);
    return PixelShape(s, p, q, tex);
}

// ---- Lighting and coverage ----------------------------------------------------------------
// Lit like an object in the room, unless it glows or is a droplet; every piece a little
// brighter or darker.
vec4 Lit(Look s, Piece p, Body b, vec3 env, vec3 floorLight)
{
    vec4 pc = s.pc;
    if (s.emissive < 0.5 && mShape != fxShapeDroplet) {
        vec3 alb = unpm(pc, vec3(0.5));
        float nearFloor = p.shadowRow.w;
        vec3 floorBounce = floorLight * nearFloor;
        vec3 col = alb * (0.34 + 0.8 * s.dif) * s.backside + env * alb * 0.45 +
                   floorBounce * alb;
        col = mix(col, col * 0.55, s.thick);  // the side face is in shade
        if (mShape == fxShapePolygon || mShape == fxShapeDroplet || mShape == fxShapePixel) {
            col += vec3(1.0) * specular(s.n, 40.0) * 0.8;  // the shiny ones
        }
        pc = vec4(min(col, vec3(1.0)) * pc.a, pc.a);
    }
    pc.rgb *= b.look.z;
    return pc;
}

// The coverage as it dies and with the distance: at the end of its life the edges soften into
// a blob while the piece fades; near and far pieces are a touch out of focus.
float Coverage(float m, Body b, Local q)
{
    float rb = length(q.lf);
    float blob = exp(-rb * rb * 1.6) * 0.85;
    m = mix(m, min(m, blob) + blob * 0.35, b.endB) * (1.0 - 0.85 * b.endB);
    m *= b.look.w;
    return m * b.look.y;
}

// Far pieces hazier and dimmer.
vec4 Hazed(vec4 pc, Body b)
{
    float dz = b.look.x;
    if (dz > 0.0) {
        pc.rgb *= 1.0 - clamp(dz * 0.18, 0.0, 0.45);
    }
    return pc;
}

// ---- The layers ---------------------------------------------------------------------------
// Pieces flying at the camera lie in front of the effect, the others behind it; what glows
// adds up apart from what covers.
struct Layers {
    vec4 front;
    vec4 back;
    vec3 glowF;
    vec3 glowB;
    float floorShadow;
};

void Lay(inout Layers layers, vec4 pc, float m, float emissive, float dz)
{
    bool isFront = dz < -0.05;
    if (emissive > 0.0) {
        vec3 gcol = pc.rgb * m * emissive;
        if (isFront) {
            layers.glowF += gcol;
        } else {
            layers.glowB += gcol;
        }
        pc *= 1.0 - emissive;
    }
    pc *= m;
    if (isFront) {
        layers.front = over(pc, layers.front);
    } else {
        layers.back = over(pc, layers.back);
    }
}

// The effect between the two layers, the floor shadow below all behind; clamped to alpha.
vec4 Composite(vec4 f, Layers layers)
{
    vec3 glowB = layers.glowB;
    vec3 glowF = layers.glowF;
    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = over(layers.back, gB);
    behind = over(behind, vec4(0.0, 0.0, 0.0, layers.floorShadow));  // black, below all behind
    vec4 res = over(f, behind);  // the effect lies over the pieces behind it
    vec4 infront = over(layers.front, gF);
    vec4 o = over(infront, res);
    float a = clamp(o.a, 0.0, 1.0);
    return vec4(clamp(o.rgb, vec3(0.0), vec3(a)), a);
}

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    Layers layers = Layers(vec4(0.0), vec4(0.0), vec3(0.0), vec3(0.0), 0.0);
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
#ifdef FX_DEBRIS_EVERY_PIECE
    // A test's reference: every piece listed for every pixel.
    uint words[4] = uint[4](0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu);
#else
    vec4 listed = texelFetch(binTex, cell, 0);
    uint words[4] = uint[4](uint(listed.x), uint(listed.y), uint(listed.z), uint(listed.w));
#endif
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
        int index = word * 24 + findLSB(bits);
        bits &= bits - 1u;
        // The steps of a piece: its shadow, whether it reaches the pixel, the pixel in its
        // frame, its shape, its light, its coverage, its layer.
        Piece p = ReadPiece(index, tableRow);
        AddContactShadow(layers.floorShadow, p, P);
        if (!Reaches(p, P)) {
            continue;
        }
        Body b = ReadBody(p);
        Local q = LocalFrame(p, b, P);
        Look s = Shape(p, b, q, env);
        if (s.hidden) {
            continue;
        }
        vec4 pc = Hazed(Lit(s, p, b, env, floorLight), b);
        float m = Coverage(s.m, b, q);
        if (m <= 0.001) {
            continue;
        }
        Lay(layers, pc, m, s.emissive, b.look.x);
    }
    fragColor = Composite(f, layers);
}
