#version 410 core
// Texel for texel copy of a field into a 32-bit float target of the same size: filtered reads
// of the copy give exactly what filtered reads of the half-float original give, without the
// half-float unpacking a software renderer pays on every read.
out vec4 fragColor;
uniform sampler2D src;

void main()
{
    fragColor = texelFetch(src, ivec2(gl_FragCoord.xy), 0);
}
