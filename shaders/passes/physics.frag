#version 410 core
// Body physics on the field grid. Estimates how fast the soft mask moves (Lucas-Kanade optical
// flow, spread over the body and kept over time) and drives a damped spring with the body's
// acceleration, so effects can lag behind a moving body and overshoot when it stops.
// One evaluation writes both results, to two colour attachments:
//   0 physics field: rg body velocity (uv/s), ba spring displacement (uv)
//   1 spring state:  rg spring velocity (uv/s), b soft mask, a luma (this frame's signal)
// With FX_FLOW_GRADIENTS (the form the plugin runs) the flow window reads the differences that
// flow_gradients.frag worked out once per texel, three reads per tap instead of five, or one
// where FX_FLOW_INTERIOR is also defined: the program drawn only over texels whose taps stay
// inside the frame (framework/passes/flow_regions.h), where the three samplers agree; without it,
// the window reads the signal itself, as the algorithm is written, which the envelope test
// compares against (FX_FLOW_TAP_ULP 1 or -1 then moves every tap one float ulp up or down, to
// measure how much the result depends on the rounding of the tap positions).
in vec2 uv;
layout(location = 0) out vec4 physicsOut;
layout(location = 1) out vec4 springOut;

#ifdef FX_FLOW_GRADIENTS
// flow_gradients.frag: signal differences in x, y and time, one texture read three ways. Past
// the frame's edge the signal repeats its edge texel, so there its difference across the edge
// is 0: x reads the x difference with a border of 0 left and right, y the y difference with one
// above and below, and the time difference repeats the edge texel like the signal.
uniform sampler2D gradTex;   // clamped to the edge
#ifndef FX_FLOW_INTERIOR
uniform sampler2D gradTexX;  // x: border 0, y: clamped to the edge
uniform sampler2D gradTexY;  // x: clamped to the edge, y: border 0
#endif
uniform sampler2D fieldTex;  // mask field of this frame
uniform sampler2D nbrTex;    // flow_gradients.frag's second output: r soft mask of this frame,
                             // gb body velocity of the previous frame
#else
uniform sampler2D signalTex; // flow_signal.frag: rg mask field g, a of this frame; ba spring
                             // state b, a (the previous frame's mask field g, a)
#endif
uniform sampler2D physTex;   // physics field of the previous frame
uniform sampler2D physVTex;  // spring state of the previous frame
uniform vec2 fieldTexel;
uniform float dt;            // frame time in seconds, already clamped to 1/240..1/15
uniform float warm;          // 0 until the spring state holds a real previous signal
uniform float inertia;       // drive strength

#ifndef FX_FLOW_GRADIENTS
// Signal tracked by the flow: mostly the soft mask, a little luma for texture inside the body.
float sig(vec2 p)
{
    vec2 f = texture(signalTex, p).rg;
    return 0.75 * f.x + 0.25 * f.y;
}

#ifdef FX_FLOW_TAP_ULP
// The next float above (FX_FLOW_TAP_ULP 1) or below (-1) each coordinate.
float ulpStep(float x)
{
    uint b = floatBitsToUint(x);
    return uintBitsToFloat((x < 0.0) == (FX_FLOW_TAP_ULP > 0) ? b - 1u : b + 1u);
}
#endif
#endif

void main()
{
#ifdef FX_FLOW_GRADIENTS
    // Filtered reads at the same places as the signal's below: the same numbers, rounding and
    // all (the signal texture is a texel copy of these fields).
    vec2 F = texture(fieldTex, uv).ga;  // x soft mask, y luma
#else
    vec2 F = texture(signalTex, uv).rg;  // mask field: x soft mask, y luma
#endif
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);
    vec2 e = fieldTexel;

    // 1. Lucas-Kanade over a 5 x 5 window, taps 1.5 texels apart, Gaussian weighted.
    float sxx = 0.0;
    float sxy = 0.0;
    float syy = 0.0;
    float sxt = 0.0;
    float syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
#ifdef FX_FLOW_GRADIENTS
            // The tap positions of the form below, so that the filter rounds as it does there.
#ifdef FX_FLOW_INTERIOR
            vec3 d = texture(gradTex, q).rgb;
            vec2 g = d.rg / (2.0 * e);
            float tq = d.b / dt;
#else
            vec2 g = vec2(texture(gradTexX, q).r, texture(gradTexY, q).g) / (2.0 * e);
            float tq = texture(gradTex, q).b / dt;
#endif
#else
#ifdef FX_FLOW_TAP_ULP
            q = vec2(ulpStep(q.x), ulpStep(q.y));
#endif
            vec2 g = vec2((sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x),
                          (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y));
            // One read gives this frame's signal and the previous frame's at the tap.
            vec4 s = texture(signalTex, q);
            float tq = ((0.75 * s.r + 0.25 * s.g) - (0.75 * s.b + 0.25 * s.a)) / dt;
#endif
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * tq * w;
            syt += g.y * tq * w;
        }
    }

    // 2. Tikhonov-regularised solve; the 0.001 floor keeps flat regions solvable.
    float tr = sxx + syy;
    float lambda = tr * 0.02 + 0.001;
    float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
    vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt,
                    (sxx + lambda) * syt - sxy * sxt) / max(det, 1e-6);

    // 3. At most 4 uv/s; speeds below 0.03 uv/s are keying and sensor noise, not motion.
    vn = clamp(vn, -4.0, 4.0);
    vn *= smoothstep(0.03, 0.09, length(vn));

    // 4. Trust the measurement only where there is structure to track.
    float wm = smoothstep(20.0, 200.0, tr) * warm;

    // 5. Neighbour velocity on a 2.5-texel circle; body texels weigh more, so limbs move as
    //    one piece. 6.2831853 = 2 pi.
    vec2 nbrSum = vec2(0.0);
    float nbrW = 0.0;
    for (int k = 0; k < 8; ++k) {
        float angle = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(angle), sin(angle)) * e * 2.5;
#ifdef FX_FLOW_GRADIENTS
        // The soft mask and the velocity of fieldTex and physTex, in one read.
        vec3 n = texture(nbrTex, q).rgb;
        float w = 0.3 + n.r;
        nbrSum += w * n.gb;
#else
        float w = 0.3 + texture(signalTex, q).r;
        nbrSum += w * texture(physTex, q).rg;
#endif
        nbrW += w;
    }
    vec2 nbr = nbrSum / nbrW;

    // 6. The body keeps its velocity longer (time constant 1/1.5 s) than empty space (1/4 s).
    float inside = smoothstep(0.3, 0.7, F.x);
    float keep = exp(-dt * mix(4.0, 1.5, inside));

    // 7. Body velocity: carried history, corrected by the measurement where it is trusted.
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, wm * 0.6) * warm;

    // 8. Acceleration, at most 6 uv/s^2 so a cut or a jump cannot kick the spring away.
    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);

    // 9. Spring: k = 101 is about 1.6 Hz; damping ratio 0.35 gives a visible overshoot.
    //    Semi-implicit Euler: the displacement uses the new velocity.
    const float K = 101.0;
    const float C = 2.0 * 0.35 * sqrt(K);
    vec2 sv = Vp.rg + (-K * Pp.ba - C * Vp.rg - acc * 3.0 * inertia) * dt;
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

    // 10. During warm-up velocity and displacement stay 0 while the signal is recorded.
    springOut = vec4(sv * warm, F.x, F.y);
    physicsOut = vec4(vel, D * warm);
}
