#version 410 core
// The two fields the flow window of the physics pass samples, side by side in one texture:
//   rg soft mask and luma of this frame (mask field g, a)
//   ba soft mask and luma of the previous frame (spring state b, a)
// Texel for texel copies, so a filtered read here gives, channel for channel, what filtered
// reads of the two fields at the same place give, with one read instead of two.
out vec4 fragColor;

uniform sampler2D fieldTex;  // mask field of this frame
uniform sampler2D physVTex;  // spring state of the previous frame

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    vec4 f = texelFetch(fieldTex, t, 0);
    vec4 pv = texelFetch(physVTex, t, 0);
    fragColor = vec4(f.g, f.a, pv.b, pv.a);
}
