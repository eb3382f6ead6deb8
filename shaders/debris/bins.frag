#version 410 core
// Which pieces can touch each cell of a coarse grid over the frame, so that the render pass
// visits only those instead of all 96 for every pixel. One texel per cell; the four channels
// hold 24 piece bits each (exact in a float), piece i in channel i / 24, bit i % 24.
//
// A piece is listed for a cell when its reach circle (the render pass's bounding circle, with a
// small margin so that rounding never drops a pixel the render pass would draw) and the circle
// its shape can show in (ShapeReach) both meet the cell, or when its contact shadow can fall
// there: the cell reaches into the bottom 8 percent, the piece is alive and less than 0.2
// above the floor line, and its shadow's Gaussian is still above kShadowFloor somewhere in
// the cell. Listing too many costs time; listing too
// few would change the picture, so every test errs on the side of listing.
//
// The shadow's tail is the one thing left out: the Gaussian never reaches zero, so every low
// piece would otherwise be listed across the whole bottom strip, and there the pixels visited
// two dozen pieces each to darken them by less than a thousandth of a code. Past kShadowFloor
// a piece's shadow can change a pixel by at most that much (a sixtieth of one 8-bit code).
//
// Above the grid (rows binGrid.y to binGrid.y + 8) the same pass writes the piece table: piece i in
// column i, the values the render pass needs that do not depend on the pixel, computed here
// once per piece instead of at every pixel the piece may touch, with the same expressions:
//   0  projected centre (P space), reach, projected size
//   1  projected velocity, speed, height above the bottom (uv)
//   2  life, age (s), phase seed, end-of-life blend
//   3  drawn size, blur length, flutter offset
//   4  cos tilt, cos angle, sin angle
//   5  normal, diffuse term
//   6  depth, life fade with blur dimming, brightness, focus
//   7  the centre of the piece's atlas tile, its tint (premultiplied)
//   8  contact shadow: spread, height fade, alive (0 or 1); light bounced from the floor
//
// Above the table, one texel per block of blockCells x blockCells cells: 1 when a piece can
// touch the block or the ring of cells around it, else 0. The render pass draws the blocks at
// 0 with a plain copy of the effect (plain.frag) and runs its piece loop only in the others.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D atlasTex;  // the piece atlas, newest side
uniform vec2 binGrid;  // cells across and up
uniform float blockCells;  // cells across and up a block
uniform int blockRow;      // the first row of the block flags, above the piece table
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform float mFlutW;
uniform float mLife;
uniform float mQuant;
uniform int mShape;  // the render program's shape (fxShapeFragment ..)

// The camera DCAM and the key light Lk come from the debris header (common.glsl).
const float kShadowFloor = 1.0 / 16384.0;

// Where and how large a piece is drawn this frame, as the render pass needs it for any pixel:
// worked out once here for both the piece table and the lists.
struct Placed {
    vec2 cp;       // projected centre (P space)
    vec2 vP;       // projected velocity
    float spd;
    float sz0;     // projected size
    float ext;     // the render pass's bounding circle
    float age;     // seconds
    float ph;      // phase seed
    float endB;    // end-of-life blend
    float sz;      // drawn size
    vec2 fl;       // flutter offset
    float blurLen; // motion blur, in drawn sizes
};

Placed Place(vec4 S0, float life, vec4 S2, vec4 S3)
{
    Placed p;
    vec2 ctr = vec2(aspect * 0.5, 0.5);
    float persp = DCAM / max(DCAM + S3.r, 0.35);
    p.cp = ctr + (vec2(S0.r * aspect, S0.g) - ctr) * persp;
    p.vP = vec2(S0.b * aspect, S0.a) * persp;
    p.spd = length(p.vP);
    p.sz0 = S2.r * persp;
    // The reach covers the stretch, the growth, the flutter and more than the blur.
    p.ext = p.sz0 * (1.0 + mStretch * p.spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
            p.spd * lastDt * 1.5;
    p.age = (1.0 - life) * mLife;
    p.ph = S2.g;
    // 0 until half the life is gone, 1 at its end: the piece melts into a blur.
    p.endB = 1.0 - smoothstep(0.0, 0.5, life);
    p.sz = p.sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * p.endB);
    p.fl = vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * p.age + p.ph), 0.0) * persp;
    // One frame of shutter.
    p.blurLen = p.spd * lastDt * 0.5 / max(p.sz, 1e-4);
    return p;
}

// Row `row` of the piece table for piece `index`.
vec4 PieceRow(int index, int row)
{
    ivec2 texel = ivec2(min(index, 95), 0);
    vec4 S0 = texelFetch(s0Tex, texel, 0);
    vec4 S1 = texelFetch(s1Tex, texel, 0);
    vec4 S2 = texelFetch(s2Tex, texel, 0);
    vec4 S3 = texelFetch(s3Tex, texel, 0);
    Placed p = Place(S0, S1.r, S2, S3);
    float ang = S1.b;
    float tilt = S3.b;
    if (mFlutW > 0.0) {
        ang += 0.7 * sin(mFlutW * p.age + p.ph * 1.3);
        tilt += 0.9 * sin(mFlutW * 0.7 * p.age + p.ph);
    }
    float ct = cos(tilt);
    float ca = cos(ang);
    float sa = sin(ang);
    vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
    float dif = abs(dot(n, Lk));
    // Near and far pieces a touch out of focus.
    float dof = clamp(abs(S3.r) * 0.35, 0.0, 0.6);
    // As the render pass would sample it; level 0 filters as its constant coordinate does.
    vec2 tile = vec2(float(index % 12), float(index / 12));
    vec4 tint = textureLod(atlasTex, (tile + vec2(0.5)) / vec2(12.0, 8.0), 0.0);
    // The contact shadow and the floor's light, both fading with the height above it.
    float hgt = max(S0.g - 0.03, 0.0);
    vec4 floorRow = vec4(max(p.sz0 * p.sz0 * 2.0, 1e-6), exp(-hgt * 12.0),
                         S1.r >= 0.001 ? 1.0 : 0.0, exp(-hgt * 10.0));
    vec4 rows[9] = vec4[9](vec4(p.cp, p.ext, p.sz0), vec4(p.vP, p.spd, S0.g),
                           vec4(S1.r, p.age, p.ph, p.endB), vec4(p.sz, p.blurLen, p.fl),
                           vec4(ct, ca, sa, 0.0), vec4(n, dif),
                           vec4(S3.r, smoothstep(0.0, 0.3, S1.r) / (1.0 + p.blurLen * 0.3),
                                0.72 + 0.56 * fract(p.ph * 3.17), 1.0 - dof * 0.35),
                           tint, floorRow);
    return rows[clamp(row, 0, 8)];
}

// How far from its drawn centre a piece's shape can still show, in drawn sizes, for a piece
// moving at spd with a motion blur of blurLen: past it the shape's coverage and its
// end-of-life blob stay at or below 0.0005 each, so the render pass's coverage stays at or
// below 0.001 and it skips the piece. The shapes squeezed by the blur stretch by 1 + blurLen
// along the travel; droplets and sparks stretch by their own lengths instead.
float ShapeReach(float spd, float blurLen)
{
    const float kBlob = 2.1;  // 0.35 x 0.85 exp(-1.6 r^2) is 0.00026 there
    if (mShape == fxShapeDroplet) {
        return max(1.0 + mStretch * spd * 8.0 + blurLen, kBlob);  // the sphere ends at 1
    }
    if (mShape == fxShapeSpark) {
        // The streak from 1 length behind to 0.3 ahead, exp(-6 q.y^2) below 0.0005 past 1.2.
        return 1.0 + mStretch * spd * 14.0 + blurLen + kBlob;
    }
    // The light point's halo, 0.18 / (1 + 10 r^2), is 0.00043 at 6.5; every other shape ends
    // within one size (the cloud's lobes sum to 0.0001 at 2.1), so the blob bounds it.
    return (mShape == fxShapeLightPoint ? 6.5 : kBlob) * (1.0 + blurLen);
}

// Which pieces can touch the rectangle of cells lo..hi (in cells, hi exclusive), as bits.
uvec4 ListFor(vec2 lo, vec2 hi)
{
    // In true space (x scaled by the aspect ratio), as the render pass measures.
    lo = vec2(lo.x / binGrid.x * aspect, lo.y / binGrid.y);
    hi = vec2(hi.x / binGrid.x * aspect, hi.y / binGrid.y);
    bool shadowCell = lo.y < 0.08;
    uint words[4] = uint[4](0u, 0u, 0u, 0u);
    for (int index = 0; index < 96; ++index) {
        ivec2 texel = ivec2(index, 0);
        vec4 S0 = texelFetch(s0Tex, texel, 0);
        float life = texelFetch(s1Tex, texel, 0).r;
        Placed p = Place(S0, life, texelFetch(s2Tex, texel, 0), texelFetch(s3Tex, texel, 0));
        float reach = p.ext * 1.001 + 1e-5;
        vec2 d = p.cp - clamp(p.cp, lo, hi);
        // The shape itself, around where it is drawn: the flutter moves it off cp, and pixel
        // snapping puts it within 0.71 of a grid step of cp. Only where both the reach circle
        // and the shape can show is the piece listed.
        vec2 drawn = p.cp + p.fl;
        float shapeReach = ShapeReach(p.spd, p.blurLen) * p.sz;
        if (mQuant > 0.5) {
            drawn = p.cp;
            shapeReach += 0.7072 * max(p.sz, 0.004);
        }
        shapeReach = shapeReach * 1.001 + 1e-5;
        vec2 ds = drawn - clamp(drawn, lo, hi);
        bool touches = life > 0.0 && dot(d, d) <= reach * reach && dot(ds, ds) <= shapeReach * shapeReach;
        // The render pass's shadow, exp(-|sp|^2 / spread) * exp(-12 hgt) * 0.5, with
        // sp = (P.x - cp.x, (P.y - 0.03) * 5), is above the floor where |sp|^2 < budget.
        float hgt = max(S0.g - 0.03, 0.0);
        float spread = max(p.sz0 * p.sz0 * 2.0, 1e-6);
        float budget = spread * (log(0.5 / kShadowFloor) - hgt * 12.0);
        vec2 gap = vec2(p.cp.x - clamp(p.cp.x, lo.x, hi.x), (0.03 - clamp(0.03, lo.y, hi.y)) * 5.0);
        bool shadow = shadowCell && S0.g - 0.03 < 0.2 && life >= 0.001 &&
                      dot(gap, gap) <= budget * 1.001 + 1e-7;
        if (touches || shadow) {
            words[index / 24] |= 1u << uint(index % 24);
        }
    }
    return uvec4(words[0], words[1], words[2], words[3]);
}

void main()
{
    vec2 cell = floor(gl_FragCoord.xy);
    if (cell.y >= float(blockRow)) {
        // A block: 1 when a piece can touch it or the ring of cells around it.
        vec2 lo = cell - vec2(0.0, float(blockRow));
        float busy = 0.0;
        if (lo.x * blockCells < binGrid.x) {
            uvec4 words = ListFor(lo * blockCells - 1.0, (lo + 1.0) * blockCells + 1.0);
            busy = any(notEqual(words, uvec4(0u))) ? 1.0 : 0.0;
        }
        fragColor = vec4(busy);
        return;
    }
    if (cell.y >= binGrid.y) {
        fragColor = PieceRow(int(cell.x), int(cell.y - binGrid.y));
        return;
    }
    fragColor = vec4(ListFor(cell, cell + 1.0));
}
