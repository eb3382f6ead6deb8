
// ---------------------------------------------------------------- OrvFX wrapper main
// Runs around the effect's own main (renamed fxMainOrv): generic inertia shifts the position
// the effect reads from, then Studio 3D and the motion reveal are applied to what the effect
// wrote, that result is laid over the host's input by the effect's blend amount, if it names
// one, and the brand logo goes on top. Each step is compiled in only when its switch is 1, because the
// parameter uniforms it reads (Studio_3D, Motion_Mode, Motion) exist only then. The lean
// variant of the program (FX_LEAN) leaves out Studio 3D and the reveal for frames that use
// neither: a branch skipped at run time can still cost its full price on some renderers.
// Lean variants also know which inertia path the output size takes (FX_INERTIA_PRE 1 for big
// outputs, 0 otherwise) and hold only that one; the full program tests fxInertiaPre.
void main() {
    // Undisplaced uv of this fragment, for everything that must stay fixed to the screen.
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;

#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm;
#if defined(FX_INERTIA_PRE)
        const bool pre = FX_INERTIA_PRE == 1;
#else
        bool pre = fxInertiaPre > 0.5;
#endif
        if (pre) {
            // Big outputs: the low-pass was made once on the field grid.
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Nine taps on a golden-angle spiral, so the body moves as one piece; x is
            // scaled so the disc is round on screen.
            float aspYX = resolution.y / max(resolution.x, 1.0);
            vec2 sum = vec2(0.0);
            float wsum = 0.0;
            for (int k = 0; k < 9; ++k) {
                float ang = 2.39996 * float(k);
                float rad = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
                vec2 o = vec2(cos(ang) * rad * aspYX, sin(ang) * rad);
                float wk = k == 0 ? 2.0 : 1.0;
                sum += inertiaD(uv0 + o) * wk;
                wsum += wk;
            }
            Dm = sum / wsum;
        }
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        // Fade in from the unlimited length: no micro-jitter while the body is at rest.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainOrv();

#if FX_MAKE_3D && !defined(FX_LEAN)
    if (Studio_3D > 0.001) {
        // The effect's output was made safe, but this step and the reveal scale it by
        // parameters a host may send far out of range (the kit keeps any finite value): their
        // result is made valid premultiplied colour again, never NaN, infinity or rgb above a.
        fragColor = safePM(
            make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7));
    }
#endif

#if FX_MOTION_REVEAL && !defined(FX_LEAN)
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        // The reveal field has the input texture's size, so it is read in input texture space.
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = safePM(mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion)));
    }
#endif

#if defined(FX_MIX_AMOUNT) && !defined(FX_UNBLENDED)
    // The dry side is the host's input itself where this pixel is: not the steadied input the
    // effect reads, nor where the body's lag displaced it. At an amount of exactly 1 the result
    // stays as it is, to the bit; at scales below Full the enlarging pass lays it over the
    // input at full size instead (fxDryHere 0).
    if (FX_MIX_AMOUNT != 1.0 && fxDryHere > 0.5) {
        fragColor = fxOverInputPM(texture(fxHostInput, clamp(uv0, 0.0, 1.0) * maxUV), fragColor,
                                  FX_MIX_AMOUNT);
    }
#endif

#if FX_BRAND
    fragColor = brandScreen(fragColor, uv0);
#endif
}
