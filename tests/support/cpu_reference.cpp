// CPU twins of the pass shaders. Each function is written to read like its shader, statement
// for statement, so that a mismatch in a GPU test points at a real difference and not at a
// reordered floating-point sum.
#include "cpu_reference.h"
#include "cpu_vector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace orv {
namespace cpuref {

namespace {

// Evaluates image passes in plain float code: a pass hands a lambda to Draw, which calls it at the
// centre of every target texel and collects the results in a new image. Physics runs its own loop,
// because each texel yields values for two images, and RadialBlurPixel evaluates a single
// position. Inputs are read through the bilinear Sample. Nothing is kept between calls, so a pass
// with history takes it as an argument, and the caller feeds one frame's result into the next.
float LumaOf(Vec3 c) { return orv::cpuref::Luma(c.x, c.y, c.z); }

// Straight colour of a premultiplied texel, black at or below the given alpha.
Vec3 Unpremultiply(Rgba c, float minAlpha)
{
    return c.a > minAlpha ? Rgb(c) / c.a : Vec3{};
}

Vec2 TexelCentre(const Image& target, int x, int y)
{
    // The half texel puts the position on the centre: in a target 4 wide, x = 0 gives 0.125 and x
    // = 3 gives 0.875. Sampling an image of the same size there gives back that one texel, up to
    // rounding.
    return {(static_cast<float>(x) + 0.5f) / static_cast<float>(target.w),
            (static_cast<float>(y) + 0.5f) / static_cast<float>(target.h)};
}

// Runs `shade(uv)` for every texel centre of a w x h target, like drawing the screen quad.
template <typename Shade>
Image Draw(int w, int h, Shade shade)
{
    Image out(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            out.Set(x, y, shade(TexelCentre(out, x, y)));
        }
    }
    return out;
}

Vec2 OneTexel(const Image& img)
{
    return {1.0f / static_cast<float>(img.w), 1.0f / static_cast<float>(img.h)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Image

Image::Image(int width, int height, Rgba fill)
    : w(width), h(height), px(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
{
    // The element count is multiplied in size_t, so a large width times height does not overflow
    // int. Both sizes must be non-negative.
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i + 0] = fill.r;
        px[i + 1] = fill.g;
        px[i + 2] = fill.b;
        px[i + 3] = fill.a;
    }
}

Rgba Image::Texel(int x, int y) const
{
    // An empty image has no edge texel to repeat: the upper bound would be -1 and the index would
    // fall outside px.
    assert(w > 0 && h > 0);
    x = std::min(std::max(x, 0), w - 1);
    y = std::min(std::max(y, 0), h - 1);
    const float* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Rgba c)
{
    // Unlike Texel, a write is not clamped; the caller must stay inside the image.
    assert(x >= 0 && x < w && y >= 0 && y < h);
    float* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

Rgba Image::Sample(float u, float v) const
{
    // GL_LINEAR: the four texels around (u * size - 0.5), each index clamped to the image,
    // which is exactly what GL_CLAMP_TO_EDGE does to the footprint.
    const float fx = u * static_cast<float>(w) - 0.5f;
    const float fy = v * static_cast<float>(h) - 0.5f;
    // floor, not a cast, because positions left of the first centre are negative. With u = 0, fx
    // is -0.5, so x0 is -1 and ax is 0.5, and both columns clamp to texel 0. A cast would give x0
    // = 0 and a weight of -0.5.
    const float x0f = std::floor(fx);
    const float y0f = std::floor(fy);
    const float ax = fx - x0f;
    const float ay = fy - y0f;
    const int x0 = static_cast<int>(x0f);
    const int y0 = static_cast<int>(y0f);
    const Rgba t00 = Texel(x0, y0);
    const Rgba t10 = Texel(x0 + 1, y0);
    const Rgba t01 = Texel(x0, y0 + 1);
    const Rgba t11 = Texel(x0 + 1, y0 + 1);
    auto lerp2 = [&](float a00, float a10, float a01, float a11) {
        return (a00 * (1.0f - ax) + a10 * ax) * (1.0f - ay) + (a01 * (1.0f - ax) + a11 * ax) * ay;
    };
    return {lerp2(t00.r, t10.r, t01.r, t11.r), lerp2(t00.g, t10.g, t01.g, t11.g),
            lerp2(t00.b, t10.b, t01.b, t11.b), lerp2(t00.a, t10.a, t01.a, t11.a)};
}

// ---------------------------------------------------------------------------------------------
// Scalar helpers

float Smoothstep(float edge0, float edge1, float x)
{
    // The edges must differ, or this divides by zero. Halfway between them t is 0.5 and the result
    // is 0.5; outside them the clamp holds it at 0 or 1.
    const float t = Clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Luma(float r, float g, float b)
{
    // The weights add up to 1, so a grey keeps its own value. Given premultiplied colour, the
    // result also scales with alpha.
    return r * 0.299f + g * 0.587f + b * 0.114f;
}

Rgba SafePM(Rgba c)
{
    // Tested before clamping, because Clamp lets NaN through: its comparisons with NaN are false,
    // and std::max and std::min then return their first argument.
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a)) {
        return {};
    }
    const float a = Clamp(c.a, 0.0f, 1.0f);
    return {std::min(Clamp(c.r, 0.0f, 1.0f), a), std::min(Clamp(c.g, 0.0f, 1.0f), a),
            std::min(Clamp(c.b, 0.0f, 1.0f), a), a};
}

// ---------------------------------------------------------------------------------------------
// Passes

Image StabiliseInput(const Image& input, const Image& prev, float amin, float warm)
{
    return Draw(prev.w, prev.h, [&](Vec2 uv) {
        const Rgba c = Sample(input, uv);
        const Rgba p = Sample(prev, uv);
        // An alpha change of up to 0.1 is followed at the slow rate amin; from 0.45 on, k reaches
        // 1 for any amin of 0 or more and the input is taken at once.
        const float k = Clamp(amin + Smoothstep(0.1f, 0.45f, std::fabs(c.a - p.a)), 0.0f, 1.0f);
        float alpha = c.a;
        if (warm > 0.5f) {
            // At least one 8-bit step towards the input, never past it.
            const float step = 1.0f / 255.0f;
            // With p.a = 0.5, c.a = 0.55 and amin = 0.05 the mix gives 0.5025, and the next
            // statement raises it to about 0.5039. A smaller move could round back to the old
            // value in an 8-bit target and never arrive.
            alpha = Mix(p.a, c.a, k);
            alpha = c.a > p.a ? std::max(alpha, std::min(c.a, p.a + step))
                              : std::min(alpha, std::max(c.a, p.a - step));
        }
        Vec3 straight{};
        // Where the input is nearly transparent its colour is too weak to divide out, so the
        // previous frame's colour is kept while alpha fades. If both are below their limits the
        // colour is black.
        if (c.a > 0.02f) {
            straight = Rgb(c) / c.a;
        } else if (p.a > 0.001f) {
            straight = Rgb(p) / p.a;
        }
        const Vec3 out = straight * alpha;
        return Rgba{out.x, out.y, out.z, alpha};
    });
}

Image MaskPass(const Image& input, float maxU, float maxV, int fieldW, int fieldH,
               float maskMode, float lumaKey)
{
    const Vec2 fieldTexel{1.0f / static_cast<float>(fieldW), 1.0f / static_cast<float>(fieldH)};
    const Vec2 maxUV{maxU, maxV};
    return Draw(fieldW, fieldH, [&](Vec2 uv) {
        const Vec2 o = fieldTexel * 0.25f;
        const Vec2 taps[4] = {{-o.x, -o.y}, {o.x, -o.y}, {-o.x, o.y}, {o.x, o.y}};
        // The mode arrives as a float and is rounded to the nearest integer; values other than 1
        // and 2 leave the tap's alpha as the mask.
        const int mode = static_cast<int>(maskMode + 0.5f);
        float m = 0.0f;
        float l = 0.0f;
        for (const Vec2& t : taps) {
            const Vec2 q = uv + t;
            const Rgba c = Sample(input, Clamp(q, 0.0f, 1.0f) * maxUV);
            const Vec3 s = Unpremultiply(c, 1e-4f);
            const float y = LumaOf(s);
            float tapMask = c.a;
            if (mode == 1) {
                // Step removes transparent taps. Their colour unpremultiplies to black, which a
                // key below 0.04 would otherwise partly accept: at lumaKey = 0 black scores 0.5.
                tapMask = Smoothstep(lumaKey - 0.04f, lumaKey + 0.04f, y) * Step(1e-4f, c.a);
            } else if (mode == 2) {
                tapMask = 1.0f;
            }
            m += tapMask;
            l += y * c.a;
        }
        // Red holds the mask and alpha the luma weighted by coverage, each the mean of four taps.
        // FieldBlur fills green and blue from red.
        return Rgba{m * 0.25f, 0.0f, 0.0f, l * 0.25f};
    });
}

// Run Horizontal first, then Vertical on its result. The first pass makes both blurs from red and
// stores them in green (narrow) and blue (wide); the second continues each from its own channel.
// Red and alpha pass through unblurred.
Image FieldBlur(const Image& src, BlurAxis axis)
{
    const bool horizontal = axis == BlurAxis::Horizontal;
    const Vec2 dir = horizontal ? Vec2{1.0f / static_cast<float>(src.w), 0.0f}
                                : Vec2{0.0f, 1.0f / static_cast<float>(src.h)};
    return Draw(src.w, src.h, [&](Vec2 uv) {
        const Rgba c = Sample(src, uv);
        float smallSum = 0.0f;
        float smallW = 0.0f;
        for (int i = -4; i <= 4; ++i) {
            const float w = std::exp(-static_cast<float>(i * i) / 8.0f);
            const Rgba t = Sample(src, uv + dir * static_cast<float>(i));
            smallSum += (horizontal ? t.r : t.g) * w;
            smallW += w;
        }
        float largeSum = 0.0f;
        float largeW = 0.0f;
        for (int i = -7; i <= 7; ++i) {
            // The wide blur takes every third texel, so 15 taps reach 21 texels to each side.
            // Dividing by the summed weights keeps a constant field unchanged.
            const float w = std::exp(-static_cast<float>(i * i) / 32.0f);
            const Rgba t = Sample(src, uv + dir * static_cast<float>(i) * 3.0f);
            largeSum += (horizontal ? t.r : t.b) * w;
            largeW += w;
        }
        return Rgba{c.r, smallSum / smallW, largeSum / largeW, c.a};
    });
}

Image StabiliseField(const Image& cur, const Image& prev, float amin, float warm)
{
    return Draw(cur.w, cur.h, [&](Vec2 uv) {
        const Rgba c = Sample(cur, uv);
        const Rgba p = Sample(prev, uv);
        if (!(warm > 0.5f)) {
            return c;
        }
        auto channel = [&](float cc, float pc) {
            // Each channel picks its own rate from its own change. With amin = 0.1, going from 0.2
            // to 0.25 stays under 0.06, so the result is 0.205; a change of 0.35 or more is taken
            // whole for any non-negative amin.
            const float a = Clamp(amin + Smoothstep(0.06f, 0.35f, std::fabs(cc - pc)), 0.0f, 1.0f);
            return Mix(pc, cc, a);
        };
        return Rgba{channel(c.r, p.r), channel(c.g, p.g), channel(c.b, p.b), channel(c.a, p.a)};
    });
}

Image MotionField(const Image& input, const Image& prev, float maxU, float maxV, float sens,
                  float decay, float warm)
{
    const Vec2 fieldTexel = OneTexel(prev);
    const Vec2 maxUV{maxU, maxV};
    // The colour is left premultiplied here, unlike in MaskPass, so a change in coverage also
    // counts as motion.
    auto lumaTap = [&](Vec2 q) { return LumaOf(Rgb(Sample(input, Clamp(q, 0.0f, 1.0f) * maxUV))); };
    return Draw(prev.w, prev.h, [&](Vec2 uv) {
        const Vec2 o = fieldTexel * 0.25f;
        const float lc = (lumaTap(uv + Vec2{-o.x, -o.y}) + lumaTap(uv + Vec2{o.x, -o.y}) +
                          lumaTap(uv + Vec2{-o.x, o.y}) + lumaTap(uv + Vec2{o.x, o.y})) *
                         0.25f;
        const Rgba p = Sample(prev, uv);
        const float thr = Mix(0.14f, 0.012f, sens);
        // p.b is the luma this pass stored for the previous frame. At sens = 1 the ramp runs from
        // 0.012 to 0.05, at sens = 0 from 0.14 to 0.37. A warm of 0 suppresses detection, but lc
        // is still stored for the next comparison.
        const float raw = Smoothstep(thr, thr * 2.5f + 0.02f, std::fabs(lc - p.b)) * warm;
        const float nb = (Sample(prev, uv + Vec2{fieldTexel.x, 0.0f}).r +
                          Sample(prev, uv - Vec2{fieldTexel.x, 0.0f}).r +
                          Sample(prev, uv + Vec2{0.0f, fieldTexel.y}).r +
                          Sample(prev, uv - Vec2{0.0f, fieldTexel.y}).r) *
                         0.25f;
        // Half of the old trail comes from the four neighbours, so it spreads as it fades. A lone
        // texel at 1 with decay 0.9 drops to 0.45, unless fresh motion is stronger.
        const float hist = std::max(raw, Mix(p.r, nb, 0.5f) * decay);
        return Rgba{hist, raw, lc, 1.0f};
    });
}

Image Reveal(const Image& cur, const Image& prev, const Image& hist, float thr, float decay,
             float warm)
{
    const Vec2 texel = OneTexel(hist);
    auto changed = [&](Vec2 q) {
        const Rgba c = Sample(cur, q);
        const Rgba p = Sample(prev, q);
        const float d = std::max(std::fabs(LumaOf(Rgb(c)) - LumaOf(Rgb(p))), std::fabs(c.a - p.a) * 0.8f);
        return Step(thr, d);
    };
    return Draw(hist.w, hist.h, [&](Vec2 uv) {
        float n = 0.0f;
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                n += changed(uv + Vec2{static_cast<float>(i), static_cast<float>(j)} * texel);
            }
        }
        // n counts changed texels among nine, so up to two are ignored as noise; three give about
        // 0.10 and five or more give 1.
        const float raw = Smoothstep(2.5f, 5.0f, n) * warm;
        const float hb = 0.5f * Sample(hist, uv).r +
                         0.125f * (Sample(hist, uv + Vec2{2.0f * texel.x, 0.0f}).r +
                                   Sample(hist, uv - Vec2{2.0f * texel.x, 0.0f}).r +
                                   Sample(hist, uv + Vec2{0.0f, 2.0f * texel.y}).r +
                                   Sample(hist, uv - Vec2{0.0f, 2.0f * texel.y}).r);
        // At least one 8-bit step of decay per frame, down to 0.
        const float decayed = std::max(std::min(hb * decay, hb - 1.0f / 255.0f), 0.0f);
        const float h = std::max(raw, decayed);
        return Rgba{h, raw, 0.0f, 1.0f};
    });
}

// phys and physV are the previous frame's physicsField and springState. The pass estimates motion
// from the field, blends it into a smoothed velocity, then lets that velocity's changes drive a
// damped spring. dt must be above 0, as it is a divisor.
PhysicsOutput Physics(const Image& field, const Image& phys, const Image& physV, float dt,
                      float warm, float inertia)
{
    const Vec2 e = OneTexel(field);
    auto sig = [&](Vec2 p) {
        const Rgba f = Sample(field, p);
        return 0.75f * f.g + 0.25f * f.a;
    };

    PhysicsOutput out{Image(field.w, field.h), Image(field.w, field.h)};
    for (int y = 0; y < field.h; ++y) {
        for (int x = 0; x < field.w; ++x) {
            const Vec2 uv = TexelCentre(field, x, y);
            const Rgba F = Sample(field, uv);
            const Rgba Pp = Sample(phys, uv);
            const Rgba Vp = Sample(physV, uv);

            float sxx = 0.0f;
            float sxy = 0.0f;
            float syy = 0.0f;
            float sxt = 0.0f;
            float syt = 0.0f;
            for (int j = -2; j <= 2; ++j) {
                for (int i = -2; i <= 2; ++i) {
                    const Vec2 q = uv + Vec2{static_cast<float>(i), static_cast<float>(j)} * e * 1.5f;
                    const Vec2 g{(sig(q + Vec2{e.x, 0.0f}) - sig(q - Vec2{e.x, 0.0f})) / (2.0f * e.x),
                                 (sig(q + Vec2{0.0f, e.y}) - sig(q - Vec2{0.0f, e.y})) / (2.0f * e.y)};
                    const Rgba pv = Sample(physV, q);
                    // physV keeps the previous mask and luma in blue and alpha, so this is the
                    // change over time of the same mix that sig computes.
                    const float tq = (sig(q) - (0.75f * pv.b + 0.25f * pv.a)) / dt;
                    const float w = std::exp(-static_cast<float>(i * i + j * j) * 0.25f);
                    sxx += g.x * g.x * w;
                    sxy += g.x * g.y * w;
                    syy += g.y * g.y * w;
                    sxt += g.x * tq * w;
                    syt += g.y * tq * w;
                }
            }

            const float tr = sxx + syy;
            // The added lambda keeps the 2x2 least-squares system solvable. In a flat area all
            // sums are 0, det is about 1e-6 and the velocity comes out as 0 instead of 0/0.
            const float lambda = tr * 0.02f + 0.001f;
            const float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
            const float denom = std::max(det, 1e-6f);
            Vec2 vn{-((syy + lambda) * sxt - sxy * syt) / denom,
                    -((sxx + lambda) * syt - sxy * sxt) / denom};
            vn = Clamp(vn, -4.0f, 4.0f);
            // Speeds under 0.03 are dropped as jitter, and those above 0.09 pass unchanged.
            vn = vn * Smoothstep(0.03f, 0.09f, Length(vn));

            const float wm = Smoothstep(20.0f, 200.0f, tr) * warm;

            Vec2 nbrSum{};
            float nbrW = 0.0f;
            for (int k = 0; k < 8; ++k) {
                const float angle = 6.2831853f * static_cast<float>(k) / 8.0f;
                const Vec2 q = uv + Vec2{std::cos(angle), std::sin(angle)} * e * 2.5f;
                // The base weight of 0.3 keeps nbrW above zero where the mask is empty.
                const float w = 0.3f + Sample(field, q).g;
                nbrSum += w * Rg(Sample(phys, q));
                nbrW += w;
            }
            const Vec2 nbr = nbrSum / nbrW;

            const float inside = Smoothstep(0.3f, 0.7f, F.g);
            // Exponential in dt, so two half steps fade as much as one full step. The rate is 4
            // outside the mask and 1.5 inside, where motion lasts longer.
            const float keep = std::exp(-dt * Mix(4.0f, 1.5f, inside));

            const Vec2 vel = Mix(Mix(nbr, Rg(Pp), 0.35f) * keep, vn, wm * 0.6f) * warm;
            const Vec2 acc = Clamp((vel - Rg(Pp)) / dt, -6.0f, 6.0f);

            const float K = 101.0f;
            const float C = 2.0f * 0.35f * std::sqrt(K);
            // The new spring velocity is computed first and then used for the displacement, which
            // is steadier than stepping both from old values. Acceleration enters negatively, so
            // the displacement lags behind the body. The damping factor 0.35 is below 1, so it
            // overshoots before settling.
            const Vec2 sv = Rg(Vp) + ((-K) * Ba(Pp) - C * Rg(Vp) - acc * 3.0f * inertia) * dt;
            const Vec2 D = Clamp(Ba(Pp) + sv * dt, -0.08f, 0.08f);

            // Mask and luma are stored without warm, so even a cold frame leaves the next one
            // something to difference against.
            out.springState.Set(x, y, {sv.x * warm, sv.y * warm, F.g, F.a});
            out.physicsField.Set(x, y, {vel.x, vel.y, D.x * warm, D.y * warm});
        }
    }
    return out;
}

Image InertiaField(const Image& phys, float aspYX)
{
    return Draw(phys.w, phys.h, [&](Vec2 uv) {
        Vec2 dm{};
        for (int k = 0; k < 9; ++k) {
            const float angle = 2.39996f * static_cast<float>(k);
            const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt(static_cast<float>(k) / 8.0f);
            const Vec2 o{std::cos(angle) * radius * aspYX, std::sin(angle) * radius};
            // The centre counts twice and the eight others once, which makes the divisor 10.
            const float w = k == 0 ? 2.0f : 1.0f;
            dm += w * Ba(Sample(phys, Clamp(uv + o, 0.0f, 1.0f)));
        }
        dm = dm / 10.0f;
        return Rgba{dm.x, dm.y, 0.0f, 1.0f};
    });
}

// ---------------------------------------------------------------------------------------------
// Radial blur effect

Rgba RadialBlurPixel(const Image& input, float maxU, float maxV, float u, float v,
                     const TidewashParams& params)
{
    // The relighting's strength-0 path is the identity; anything stronger needs the mask field.
    assert(params.volume3D <= 0.001f);

    const Vec2 maxUV{maxU, maxV};
    auto srcPM = [&](Vec2 p) { return Sample(input, Clamp(p, 0.0f, 1.0f) * maxUV); };

    const Vec2 uv{u, v};
    const Vec2 c{params.centerX, params.centerY};
    const Vec2 d = uv - c;

    Rgba acc{};
    for (int i = 0; i < 20; ++i) {
        // Taps run from the pixel itself towards the centre. With amount = 0.5 the last one sits
        // at 0.85 of the original distance.
        const Rgba s = srcPM(c + d * (1.0f - params.amount * 0.3f * static_cast<float>(i) / 19.0f));
        acc.r += s.r;
        acc.g += s.g;
        acc.b += s.b;
        acc.a += s.a;
    }
    acc = {acc.r / 20.0f, acc.g / 20.0f, acc.b / 20.0f, acc.a / 20.0f};

    // Averaging was done on premultiplied values, so transparent taps add no colour; only the mean
    // is divided by its alpha.
    Vec3 col = Unpremultiply(acc, 1e-4f);
    const float l = std::max(LumaOf(col), 1e-30f);  // fxPow guards its base
    col = col * Mix(Vec3{1.0f, 1.0f, 1.0f}, Vec3{1.25f, 0.9f, 0.6f}, params.warm * 0.6f) +
          std::pow(l, 2.0f) * params.glow * 0.5f;

    // finish(col, acc.a, uv)
    const Rgba o = srcPM(uv);
    const Vec3 orig = Unpremultiply(o, 1e-4f);
    const Vec3 relit = Clamp(Clamp(col, 0.0f, 1.0f), 0.0f, 1.0f);  // vol3D at strength 0 is identity
    // Colour is mixed straight and alpha separately, then multiplied together again; mix = 0
    // returns the source, apart from rounding, the 1e-4 alpha cutoff and SafePM's limits.
    const Vec3 fin = Mix(orig, relit, params.mix);
    const float aa = Mix(o.a, Clamp(acc.a, 0.0f, 1.0f), params.mix);
    const Vec3 pm = fin * aa;
    return SafePM({pm.x, pm.y, pm.z, aa});
}

}  // namespace cpuref
}  // namespace orv
