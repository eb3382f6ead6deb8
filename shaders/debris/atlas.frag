#version 410 core
// Piece atlas: 12 x 8 tiles of 32 x 32 texels, piece i in column i mod 12, row i div 12 (row 0
// at the bottom). A tile is captured only in the frame its piece is born: the square of
// half-size `size` frame heights around the birth point, from this frame's effect output. Every
// other tile is copied unchanged, so a piece shows what it tore away from for its whole life.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;      // this frame's effect output
uniform sampler2D prevAtlas;  // the current atlas side
uniform sampler2D s0Tex;      // the state the simulation has just written
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    ivec2 tile = clamp(ivec2(floor(uv * vec2(12.0, 8.0))), ivec2(0), ivec2(11, 7));
    int index = tile.y * 12 + tile.x;
    vec4 S2 = texelFetch(s2Tex, ivec2(index, 0), 0);
    if (S2.b < 0.5) {
        // The same texel of the previous side: an exact copy (uv lies on texel centres).
        fragColor = texelFetch(prevAtlas, ivec2(gl_FragCoord.xy), 0);
        return;
    }
    vec2 loc = fract(uv * vec2(12.0, 8.0)) * 2.0 - 1.0;
    vec2 birth = texelFetch(s0Tex, ivec2(index, 0), 0).xy;
    fragColor = texture(fxTex, birth + loc * S2.r * vec2(1.0 / aspect, 1.0));
}
