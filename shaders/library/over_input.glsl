// ---------------------------------------------------------------- wet over dry
// The effect's finished premultiplied result `wet` over the host's own input `dry` by amount m,
// in straight colour: the colours blend as the picture shows them, the coverages blend alike.
// At m 0 the host's input itself, colour and alpha; at m 1 the result.
vec4 fxOverInputPM(vec4 dry, vec4 wet, float m) {
    vec3 d = dry.a > 1e-4 ? dry.rgb / dry.a : vec3(0.0);
    vec3 w = wet.a > 1e-4 ? wet.rgb / wet.a : vec3(0.0);
    float a = mix(dry.a, wet.a, m);
    return safePM(vec4(mix(d, w, m) * a, a));
}
