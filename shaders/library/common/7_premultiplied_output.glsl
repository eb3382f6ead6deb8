// ---------------------------------------------------------------- premultiplied output
// straight colour and coverage to premultiplied, both clamped to 0..1
vec4 outPM(vec3 c, float a) {
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}

// valid premultiplied output: transparent black for NaN or infinity, else clamped with rgb <= a
vec4 safePM(vec4 c) {
    // Hosts composite premultiplied: rgb above alpha shows as a bright fringe, and a NaN
    // would spread through every later blur, so both are stopped here.
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}

// premultiplied top over under
vec4 over(vec4 top, vec4 under) {
    return top + under * (1.0 - top.a);
}

// lays a premultiplied overlay over straight col with coverage alpha (both updated)
void hudOver(inout vec3 col, inout float alpha, vec4 hud) {
    float na = hud.a + alpha * (1.0 - hud.a);
    // Over fully transparent areas keep the colour as it is rather than dividing by zero.
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

