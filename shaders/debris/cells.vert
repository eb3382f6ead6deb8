#version 410 core
// The render pass draws one quad per cell of the bins grid (instance i is cell i mod columns,
// row i div columns), and a quad only where the cell lists a piece: the others are left as the
// plain pass (plain.frag) wrote them, so the piece loop's cost, which a software renderer pays
// per group of pixels even when no piece is listed, is paid only where a piece can be. Each quad
// reaches one pixel past its cell on every side, so a pixel on a cell's edge is drawn whichever
// way the rasteriser rounds; the fragment finds its own cell from uv, and the same pixel drawn
// twice gets the same colour.
out vec2 uv;

uniform sampler2D binTex;
uniform vec2 binGrid;
uniform vec2 pixel;  // one pixel of the viewport, in uv

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main()
{
    int columns = int(binGrid.x);
    ivec2 cell = ivec2(gl_InstanceID % columns, gl_InstanceID / columns);
    vec2 corner = kCorners[gl_VertexID];
    vec2 p = (vec2(cell) + corner) / binGrid + (corner * 2.0 - 1.0) * pixel;
    uv = p;
    // An empty cell's quad collapses to a point outside the viewport and draws nothing.
    bool listed = any(notEqual(texelFetch(binTex, cell, 0), vec4(0.0)));
    gl_Position = listed ? vec4(p * 2.0 - 1.0, 0.0, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
