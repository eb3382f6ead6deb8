#version 410 core
// For very large outputs: the nine-tap low-pass of the spring displacement, done once per frame
// on the field grid instead of for every output pixel. Output rg = smoothed displacement in uv.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;  // physics field just written: ba = spring displacement
uniform float aspYX;        // output height / width, keeps the disc round on screen

void main()
{
    vec2 dm = vec2(0.0);
    for (int k = 0; k < 9; ++k) {
        // 2.39996 rad is the golden angle: nine taps spread evenly over a disc of radius 0.04
        // without lining up; the centre tap counts twice.
        float angle = 2.39996 * float(k);
        float radius = (k == 0) ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 o = vec2(cos(angle) * radius * aspYX, sin(angle) * radius);
        float w = (k == 0) ? 2.0 : 1.0;
        dm += w * texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
    }
    // The weights add up to 2 + 8 = 10.
    dm /= 10.0;

    fragColor = vec4(dm, 0.0, 1.0);
}
