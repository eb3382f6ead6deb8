#version 410 core
// What the flow window of the physics pass needs at each field texel, worked out once per texel
// instead of at every one of the 25 taps that reach it:
//   r, g  the signal's central differences along x and y (numerators: not yet divided by 2 e)
//   b     the signal of this frame minus that of the previous frame (not yet divided by dt)
// where the signal is 0.75 x soft mask + 0.25 x luma, this frame's from the mask field, the
// previous frame's from the spring state. All three are linear in the field texels, so one
// filtered read here gives what the same filtered combination of five signal reads gives; only
// the rounding differs (the physics pass reads at the very tap positions the window as written
// uses, which keeps that difference within the window's own one-ulp spread). At the frame's
// edge the differences use the edge texel for the texel beyond it, as the clamped signal does.
// A second output gathers what the physics pass's neighbour circle reads at each of its taps
// from two textures, so that it reads one: r the soft mask of this frame, gb the body velocity
// of the previous frame (the float copy of the physics field), the same values in 32-bit float.
layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 neighbourOut;

uniform sampler2D fieldTex;  // mask field of this frame
uniform sampler2D physVTex;  // spring state of the previous frame
uniform sampler2D physTex;   // physics field of the previous frame, in float

float signalAt(ivec2 t, ivec2 last)
{
    vec4 f = texelFetch(fieldTex, clamp(t, ivec2(0), last), 0);
    return 0.75 * f.g + 0.25 * f.a;
}

void main()
{
    ivec2 last = textureSize(fieldTex, 0) - 1;
    ivec2 t = ivec2(gl_FragCoord.xy);
    vec4 f = texelFetch(fieldTex, t, 0);
    vec4 pv = texelFetch(physVTex, t, 0);
    float now = 0.75 * f.g + 0.25 * f.a;
    float before = 0.75 * pv.b + 0.25 * pv.a;
    fragColor = vec4(signalAt(t + ivec2(1, 0), last) - signalAt(t - ivec2(1, 0), last),
                     signalAt(t + ivec2(0, 1), last) - signalAt(t - ivec2(0, 1), last),
                     now - before, 0.0);
    neighbourOut = vec4(f.g, texelFetch(physTex, t, 0).rg, 0.0);
}
