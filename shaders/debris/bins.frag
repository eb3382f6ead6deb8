#version 410 core
// Which pieces can touch each cell of a coarse grid over the frame, so that the render pass
// visits only those instead of all 96 for every pixel. One texel per cell; the four channels
// hold 24 piece bits each (exact in a float), piece i in channel i / 24, bit i % 24.
//
// A piece is listed for a cell when its reach circle (the render pass's bounding circle, with a
// small margin so that rounding never drops a pixel the render pass would draw) meets the
// cell, or when its contact shadow can fall there: the cell reaches into the bottom 8 percent
// and the piece is alive and less than 0.2 above the floor line. Listing too many costs time;
// listing too few would change the picture, so every test errs on the side of listing.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 grid;  // cells across and up
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float DCAM = 2.0;

void main()
{
    vec2 cell = floor(gl_FragCoord.xy);
    // The cell in true space (x scaled by the aspect ratio), as the render pass measures.
    vec2 lo = vec2(cell.x / grid.x * aspect, cell.y / grid.y);
    vec2 hi = vec2((cell.x + 1.0) / grid.x * aspect, (cell.y + 1.0) / grid.y);
    vec2 ctr = vec2(aspect * 0.5, 0.5);
    bool shadowCell = lo.y < 0.08;
    uint words[4] = uint[4](0u, 0u, 0u, 0u);
    for (int index = 0; index < 96; ++index) {
        ivec2 texel = ivec2(index, 0);
        vec4 S0 = texelFetch(s0Tex, texel, 0);
        float life = texelFetch(s1Tex, texel, 0).r;
        vec4 S2 = texelFetch(s2Tex, texel, 0);
        vec4 S3 = texelFetch(s3Tex, texel, 0);
        float persp = DCAM / max(DCAM + S3.r, 0.35);
        vec2 cp = ctr + (vec2(S0.r * aspect, S0.g) - ctr) * persp;
        float spd = length(vec2(S0.b * aspect, S0.a) * persp);
        float sz0 = S2.r * persp;
        float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
                    spd * lastDt * 1.5;
        float reach = ext * 1.001 + 1e-5;
        vec2 d = cp - clamp(cp, lo, hi);
        bool touches = life > 0.0 && dot(d, d) <= reach * reach;
        bool shadow = shadowCell && S0.g - 0.03 < 0.2 && life >= 0.001;
        if (touches || shadow) {
            words[index / 24] |= 1u << uint(index % 24);
        }
    }
    fragColor = vec4(float(words[0]), float(words[1]), float(words[2]), float(words[3]));
}
