// Inverts the picture's colour, as much as Amount says; alpha stays.
void main() {
    vec4 c = srcPM(i_uv / maxUV);
    vec3 inverted = vec3(c.a) - c.rgb;  // premultiplied: 1 - colour, times alpha
    fragColor = safePM(vec4(mix(c.rgb, inverted, Amount), c.a));
}
