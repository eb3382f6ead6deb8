// ---------------------------------------------------------------- brand kit
// Text lines are addressed in line heights: x from 0 to the line width, y 0 bottom .. 1 top.

// width of text line k in line heights, 0 for a line that does not exist
float brandW(int k) {
    // The row table holds 16 lines; a larger count must not index past it.
    if (k < 0 || k >= brandLines || k >= 16) return 0.0;
    return brandRow[k].w;
}

// coverage of text line k at q (line-height units), 0 outside the line
float brandInk(int k, vec2 q) {
    if (k < 0 || k >= brandLines || k >= 16) return 0.0;
    vec4 r = brandRow[k];
    float w = brandW(k);
    if (q.x < 0.0 || q.x > w || q.y < 0.0 || q.y > 1.0) return 0.0;
    return texture(brandTex, vec2(q.x / max(w, 1e-4) * r.x, mix(r.z, r.y, q.y))).r;
}

// coverage of line k with its bottom-left corner at org in P space, line height h
float brandText(int k, vec2 P, vec2 org, float h) {
    return brandInk(k, (P - org) / h);
}

// coverage of line k aligned left on org
float brandL(int k, vec2 P, vec2 org, float h) {
    return brandText(k, P, org, h);
}

// coverage of line k aligned right on org
float brandR(int k, vec2 P, vec2 org, float h) {
    return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h);
}

// coverage of line k centred on org
float brandC(int k, vec2 P, vec2 org, float h) {
    return brandText(k, P, org - vec2(brandW(k) * h * 0.5, 0.0), h);
}

// coverage of line k aligned left, emboldened by b
float brandLB(int k, vec2 P, vec2 org, float h, float b) {
    if (b <= 0.0) return brandL(k, P, org, h);
    return max(brandL(k, P, org, h), brandL(k, P - vec2(b * 0.075 * h, 0.0), org, h));
}

// coverage of line k aligned right, emboldened by b
float brandRB(int k, vec2 P, vec2 org, float h, float b) {
    if (b <= 0.0) return brandR(k, P, org, h);
    return max(brandR(k, P, org, h), brandR(k, P + vec2(b * 0.075 * h, 0.0), org, h));
}

// whether a logo is loaded
bool brandHasLogo() {
    return brandLogoInfo.x > 0.5;
}

// whether the logo is placed "With Text"
bool brandWithText() {
    return brandHasLogo() && int(floor(brandLogoInfo.z + 0.5)) == 1;
}

// logo width over height, never degenerate
float brandLogoAsp() {
    return max(brandLogoInfo.y, 0.05);
}

// logo colour at q (0..1 in its box, y up) at mip level lod, premultiplied, times the opacity
vec4 brandLogoPML(vec2 q, float lod) {
    if (!brandHasLogo()) return vec4(0.0);
    if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0) return vec4(0.0);
    // Explicit level: the logo is read inside per-pixel branches, where implicit
    // derivatives are undefined on some drivers.
    return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}

// mip level for a logo box h tall in P units
float brandLogoLod(float h) {
    return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0)));
}

// logo colour at q at full resolution
vec4 brandLogoPM(vec2 q) {
    return brandLogoPML(q, 0.0);
}

// logo box of height h with its bottom-left corner at org in P space
vec4 brandLogoAt(vec2 P, vec2 org, float h) {
    return brandLogoPML((P - org) / vec2(h * brandLogoAsp(), h), brandLogoLod(h));
}

// width a logo beside a text line of height h takes, 0 unless placed with text
float brandLogoGap(float h) {
    if (!brandWithText()) return 0.0;
    return h * 1.25 * brandLogoPos.z * brandLogoAsp() + h * 0.35;
}

// logo to the left of a text line whose bottom-left corner is textOrg
vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h) {
    if (!brandWithText()) return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x - brandLogoGap(h), textOrg.y + (h - lh) * 0.5)
             + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}

// logo right after a text line of width textW
vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW) {
    if (!brandWithText()) return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x + textW + h * 0.35, textOrg.y + (h - lh) * 0.5)
             + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}

// finished colour c with the screen-anchored logo (placements 2 to 6) laid over it
vec4 brandScreen(vec4 c, vec2 uv) {
    if (!brandHasLogo()) return c;
    int place = int(floor(brandLogoInfo.z + 0.5));
    if (place < 2) return c;
    float A = ASPECT();
    float h = 0.16 * brandLogoPos.z;
    float w = h * brandLogoAsp();
    if (w > 0.92 * A) {
        h *= 0.92 * A / w;
        w = 0.92 * A;
    }
    float m = 0.045;
    vec2 org;
    if (place == 2) org = vec2(m, 1.0 - m - h);
    else if (place == 3) org = vec2(A - m - w, 1.0 - m - h);
    else if (place == 4) org = vec2(m, m);
    else if (place == 5) org = vec2(A - m - w, m);
    else org = vec2((A - w) * 0.5, (1.0 - h) * 0.5);
    org += brandLogoPos.xy * vec2(A, 1.0);
    vec4 l = brandLogoAt(toP(uv), org, h);
    return l + c * (1.0 - l.a);
}
