#version 410 core
// Full-resolution map of the pixels that move, for the motion reveal: r = soft fading trail,
// g = this frame's motion. Isolated changed pixels (sensor noise, compression blocks) are
// ignored by requiring several changed pixels in each 3 x 3 neighbourhood.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;   // stabilised input of this frame
uniform sampler2D prevTex;  // stabilised input of the previous frame
uniform sampler2D histTex;  // this pass's output of the previous frame
uniform vec2 texel;         // one texel of the reveal texture
uniform float thr;          // change threshold
uniform float decay;        // per-frame trail decay, already adjusted to the frame time
uniform float warm;         // 0 until both inputs hold real frames

const vec3 LUMA = vec3(0.299, 0.587, 0.114);

float changed(vec2 q)
{
    vec4 c = texture(curTex, q);
    vec4 p = texture(prevTex, q);
    // Alpha changes count at 0.8 weight so a keyed person moving over a flat background is
    // still seen where the luma does not change.
    float d = max(abs(dot(c.rgb, LUMA) - dot(p.rgb, LUMA)), abs(c.a - p.a) * 0.8);
    return step(thr, d);
}

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            n += changed(uv + vec2(float(i), float(j)) * texel);
        }
    }

    // Two changed pixels or fewer do not count, three start to, five or more count fully.
    float raw = smoothstep(2.5, 5.0, n) * warm;

    float hb = 0.5 * texture(histTex, uv).r
             + 0.125 * (texture(histTex, uv + vec2(2.0 * texel.x, 0.0)).r
                      + texture(histTex, uv - vec2(2.0 * texel.x, 0.0)).r
                      + texture(histTex, uv + vec2(0.0, 2.0 * texel.y)).r
                      + texture(histTex, uv - vec2(0.0, 2.0 * texel.y)).r);

    // The trail is stored in 8 bits: rounded to nearest, a level k whose decay loses less than
    // half a step ((1 - decay) x k < 0.5) would come back unchanged every frame and stick.
    // Decaying by at least one step per frame lets every trail reach 0.
    float decayed = max(min(hb * decay, hb - 1.0 / 255.0), 0.0);
    float h = max(raw, decayed);

    fragColor = vec4(h, raw, 0.0, 1.0);
}
