#version 410 core
// Brings a scaled-down main pass back to the host framebuffer; the source texture's linear
// filter does the enlargement. An effect that names a blend amount drew its result alone, and
// it goes over the host's input here, at full size (fxOverInputPM, put in front of this text),
// so the dry side keeps every pixel of the input. An amount of exactly 1 copies.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform sampler2D fxHostInput;
uniform float amount;
uniform vec2 maxUV;

void main()
{
    vec4 wet = texture(src, uv);
    fragColor = amount == 1.0 ? wet
                              : fxOverInputPM(texture(fxHostInput, clamp(uv, 0.0, 1.0) * maxUV),
                                              wet, amount);
}
