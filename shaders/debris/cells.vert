#version 410 core
// The debris render drawn only where the bins pass listed a piece: one instance per cell of
// the grid (row by row), each the screen quad shrunk onto its cell, or collapsed to nothing
// when the cell lists no piece. The quad reaches one pixel past its cell on every side: the
// render program finds a pixel's cell from the pixel's own position, and a pixel whose centre
// lies on a cell edge must be drawn whichever neighbour lists the piece. Drawing a pixel twice
// gives the same colour twice.
layout(location = 0) in vec4 vPosition;  // the screen quad's corner, -1..1

uniform sampler2D binTex;
uniform vec2 binGrid;
uniform vec4 viewRect;  // the viewport drawn into: x, y, width, height

void main()
{
    int columns = int(binGrid.x);
    ivec2 cell = ivec2(gl_InstanceID % columns, gl_InstanceID / columns);
    // The same test as the render loop's: a cell with no bit set in any word lists nothing.
    if (uvec4(texelFetch(binTex, cell, 0)) == uvec4(0u)) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);  // every corner the same point: no area
        return;
    }
    vec2 corner = vPosition.xy * 0.5 + 0.5;
    vec2 onCell = (vec2(cell) + corner) / binGrid * 2.0 - 1.0;
    gl_Position = vec4(onCell + vPosition.xy * 2.0 / viewRect.zw, 0.0, 1.0);
}
