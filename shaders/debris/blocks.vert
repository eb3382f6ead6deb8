#version 410 core
// The debris render pass drawn block by block of the bins grid: two triangles per block, made
// from the vertex number alone (no vertex arrays), and only for the blocks this draw is for;
// the others collapse to a point and draw nothing. `busyBlocks` 1 keeps the blocks that a
// piece can touch, for the render program; 0 keeps the rest, for the plain one. A block counts
// as touched when a piece can touch it or the ring of cells around it (bins.frag), so a pixel
// that the rasteriser gives to a quiet block lists no piece in its own cell either, whichever
// side of a block edge rounding puts its centre. `wholeFrame` 1 draws the render program over
// the whole viewport in one quad, for materials whose pieces cover most of the frame anyway.
uniform sampler2D binTex;  // the bins pass's lists, table and block flags (bins.frag)
uniform vec2 binGrid;      // cells across and up
uniform float blockCells;  // cells across and up a block
uniform int blockRow;      // the first row of binTex's block flags
uniform int busyBlocks;
uniform int wholeFrame;    // 1: one quad over the whole viewport instead (six vertices)
out vec2 uv;

void main()
{
    const ivec2 corners[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0),
                                      ivec2(1, 1), ivec2(0, 1));
    if (wholeFrame != 0) {
        uv = vec2(corners[gl_VertexID % 6]);
        gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
        return;
    }
    ivec2 blocks = ivec2(binGrid / blockCells);
    int index = gl_VertexID / 6;
    ivec2 block = ivec2(index % blocks.x, index / blocks.x);
    float busy = texelFetch(binTex, block + ivec2(0, blockRow), 0).r;
    // Neighbouring blocks share their corners to the bit, so the blocks tile the viewport
    // without gaps or overlaps.
    uv = vec2(block + corners[gl_VertexID % 6]) / vec2(blocks);
#ifdef FX_DEBRIS_EVERY_BLOCK_BUSY
    // A test's reference: every block drawn by the render program, none by the plain one.
    bool keep = busyBlocks != 0;
#else
    bool keep = (busy > 0.5) == (busyBlocks != 0);
#endif
    gl_Position = keep ? vec4(uv * 2.0 - 1.0, 0.0, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
