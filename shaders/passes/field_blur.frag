#version 410 core
// One axis of the separable mask blurs. The horizontal pass reads the crisp mask (r) for both
// kernels; the vertical pass continues from its results (small in g, large in b). r and a pass
// through. Taps past the border rely on clamp-to-edge, so a mask touching the frame edge keeps
// its full strength there.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;         // one texel along the blur axis
uniform float passIndex;  // 0 horizontal, 1 vertical

void main()
{
    vec4 c = texture(src, uv);
    bool horizontal = passIndex < 0.5;

    // Small kernel: 9 taps, exp(-i^2 / 8) is a Gaussian of sigma 2 texels.
    float smallSum = 0.0;
    float smallW = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 t = texture(src, uv + dir * float(i));
        smallSum += (horizontal ? t.r : t.g) * w;
        smallW += w;
    }

    // Large kernel: 15 taps 3 texels apart, exp(-i^2 / 32) gives sigma 4 taps = about 12 texels
    // for the cost of 15 reads.
    float largeSum = 0.0;
    float largeW = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 t = texture(src, uv + dir * float(i) * 3.0);
        largeSum += (horizontal ? t.r : t.b) * w;
        largeW += w;
    }

    fragColor = vec4(c.r, smallSum / smallW, largeSum / largeW, c.a);
}
