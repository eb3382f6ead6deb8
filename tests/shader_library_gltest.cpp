// The common shader library and the safe-math library, evaluated on the GPU and compared with
// hand-worked values.
//
// One table of cases, one draw: a test effect's main writes case i into pixel column i of a
// float target, and each group of cases is checked from that single read-back. The program is
// the real assembly of a test effect (kit prelude, switch block, globals, safe-math library,
// rewritten common library, the case text, the wrapper main), so the cases also run through
// the rewrite as effect code does.
//
// Sections: the case table; the inputs (textures and uniforms); drawing the table; checks by
// group.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fx_base.h"
#include "fxhost/framebuffer.h"
#include "fxhost/image.h"
#include "fxhost/textures.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "support/gl_test_env.h"

namespace {

struct Vec4 {
    float x, y, z, w;
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

// ---------------------------------------------------------------- the case table

enum class Check {
    kNear,     // every component within `tolerance` of `expected`
    kWithin,   // every component in expected..upper
    kDiffers,  // some component differs from `expected` by more than `tolerance`
};

struct LibraryCase {
    const char* group;
    const char* name;
    const char* expression;  // GLSL, evaluates to vec4
    Check check;
    Vec4 expected;
    Vec4 upper;
    float tolerance;
};

LibraryCase Near(const char* group, const char* name, const char* expression, Vec4 expected,
                 float tolerance) {
    return {group, name, expression, Check::kNear, expected, {0, 0, 0, 0}, tolerance};
}
LibraryCase Within(const char* group, const char* name, const char* expression, Vec4 lower,
                   Vec4 upper) {
    return {group, name, expression, Check::kWithin, lower, upper, 0.0f};
}
LibraryCase Differs(const char* group, const char* name, const char* expression, Vec4 from,
                    float by) {
    return {group, name, expression, Check::kDiffers, from, {0, 0, 0, 0}, by};
}

// Tolerances.
// Values returned unchanged or fetched from a float texture without filtering: bit exact.
constexpr float kExact = 0.0f;
// A handful of float operations on values of order 1 (float epsilon 1.2e-7, plus llvmpipe's
// freedom to fuse multiply-adds): well inside 1e-5.
constexpr float kArith = 1e-5f;
// exp/log/pow/atan/sin/cos are approximations with a few ulps of error in GLSL; values of
// order 1 stay inside 1e-4.
constexpr float kTranscendental = 1e-4f;
// log of 1e-30 is about -69 and log2 about -100: the same few-ulp error relative to that size.
constexpr float kLargeLog = 2e-3f;

const float kPi = 3.14159265358979f;
const float kLog1e30 = static_cast<float>(std::log(1e-30));
const float kLog2of1e30 = static_cast<float>(std::log2(1e-30));

// Positions on the test mask field (64 x 4 texels): the left half is a flat person (every
// channel constant, wide mask 1), the right half empty, and x = 0.5 lies exactly on the edge
// where bilinear filtering gives the mean of both halves.
#define FLAT "vec2(0.2, 0.5)"
#define EDGE "vec2(0.5, 0.5)"
#define EMPTY "vec2(0.85, 0.5)"
#define GRAD "vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(1.0)"
#define TUBE_COLOURS "vec3(0.1, 0.2, 0.3), vec3(0.6, 0.7, 0.8), vec3(1.0)"

const std::vector<LibraryCase>& Cases() {
    static const std::vector<LibraryCase> kCases = {
        // ---- safe math at the inputs the guards exist for
        Near("safe math", "fxSqrt of negatives is 0",
             "vec4(fxSqrt(-1.0), fxSqrt(4.0), fxSqrt(vec2(-4.0, 9.0)))", {0, 2, 0, 3}, kArith),
        Near("safe math", "fxPow of zero and negative bases",
             "vec4(fxPow(0.0, 0.5), fxPow(-8.0, 1.0 / 3.0), fxPow(2.0, 3.0), "
             "fxPow(vec3(-1.0), vec3(0.5)).x)",
             {0, 0, 8, 0}, 1e-3f /* pow(2, 3) runs through exp2 and log2 */),
        Near("safe math", "fxLog and fxLog2 of 0 are finite",
             "vec4(fxLog(0.0), fxLog2(0.0), fxLog(vec3(1.0)).x, fxLog2(vec3(8.0)).y)",
             {kLog1e30, kLog2of1e30, 0, 3}, kLargeLog),
        Near("safe math", "fxAtan at the origin is 0",
             "vec4(fxAtan(0.0, 0.0), fxAtan(1.0, 0.0), fxAtan(0.0, -1.0), fxAtan(1.0))",
             {0, kPi / 2, kPi, kPi / 4}, kTranscendental),
        Near("safe math", "fxNormalize of zero vectors",
             "vec4(fxNormalize(vec3(0.0)), "
             "length(fxNormalize(vec2(0.0))) + length(fxNormalize(vec4(0.0))))",
             {0, 0, 1, 0}, kExact),
        Near("safe math", "fxNormalize of non-zero vectors",
             "vec4(fxNormalize(vec3(3.0, 0.0, 4.0)), fxNormalize(vec2(0.0, -2.0)).y)",
             {0.6f, 0, 0.8f, -1}, kArith),
        Near("safe math", "fxSmoothstep with equal edges is a step",
             "vec4(fxSmoothstep(0.5, 0.5, 0.4), fxSmoothstep(0.5, 0.5, 0.5), "
             "fxSmoothstep(0.5, 0.5, 0.6), fxSmoothstep(0.0, 1.0, 0.25))",
             {0, 1, 1, 0.15625f}, kArith),
        Near("safe math", "fxSmoothstep vector forms",
             "vec4(fxSmoothstep(0.3, 0.3, vec3(0.2, 0.3, 0.4)), "
             "fxSmoothstep(vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.25, 0.5)).x)",
             {0, 1, 1, 0.84375f}, kArith),
        // Written with the plain built-ins, as effect code is; uNeg is -1 at run time. Without
        // the rewrite each would be NaN or -infinity.
        Near("safe math", "plain built-in calls in effect code are the guarded ones",
             "vec4(sqrt(uNeg), pow(uNeg, 0.5), log(uNeg + 1.0), atan(uNeg + 1.0, uNeg + 1.0))",
             {0, 0, kLog1e30, 0}, kLargeLog),

        // ---- premultiplied output
        Near("output", "safePM limits colour to alpha", "safePM(vec4(0.5, 0.8, 0.2, 0.4))",
             {0.4f, 0.4f, 0.2f, 0.4f}, kExact),
        Near("output", "safePM clamps to 0..1", "safePM(vec4(-0.5, 0.3, 2.0, 1.5))",
             {0, 0.3f, 1, 1}, kExact),
        Near("output", "safePM of a NaN component is transparent black",
             "safePM(vec4(0.5, uNaN, 0.2, 0.4)) + safePM(vec4(0.1, 0.1, 0.1, uNaN))",
             {0, 0, 0, 0}, kExact),
        Near("output", "safePM of an infinite component is transparent black",
             "safePM(vec4(uInf, 0.1, 0.1, 0.5)) + safePM(vec4(0.1, 0.1, 0.1, -uInf))",
             {0, 0, 0, 0}, kExact),
        Near("output", "outPM clamps colour and coverage", "outPM(vec3(2.0, 0.5, -1.0), 1.5)",
             {1, 0.5f, 0, 1}, kExact),
        Near("output", "outPM premultiplies",
             "outPM(vec3(0.5, 1.0, 0.25), 0.5) + outPM(vec3(0.5), -1.0)",
             {0.25f, 0.5f, 0.125f, 0.5f}, kArith),
        Near("output", "over with an opaque top is the top",
             "over(vec4(0.2, 0.3, 0.4, 1.0), vec4(0.9))", {0.2f, 0.3f, 0.4f, 1}, kExact),
        Near("output", "over with a half-covering top",
             "over(vec4(0.25, 0.0, 0.0, 0.5), vec4(0.0, 0.5, 0.0, 0.5))",
             {0.25f, 0.25f, 0, 0.75f}, kArith),
        Near("output", "hudOver of nothing over nothing keeps col and alpha 0",
             "hudOverCase(vec3(0.3, 0.6, 0.9), 0.0, vec4(0.0))", {0.3f, 0.6f, 0.9f, 0}, kExact),
        Near("output", "hudOver of a half overlay over an opaque colour",
             "hudOverCase(vec3(1.0, 0.0, 0.0), 1.0, vec4(0.0, 0.5, 0.0, 0.5))",
             {0.5f, 0.5f, 0, 1}, kArith),

        // ---- colour; t is multiplied by 3, so the stops sit at t = 0, 1/3, 2/3 and 1
        Near("colour", "grad4 below 0 is a", "vec4(grad4(-0.5, " GRAD "), 0.0)", {1, 0, 0, 0},
             kExact),
        Near("colour", "grad4 at 0 is a", "vec4(grad4(0.0, " GRAD "), 0.0)", {1, 0, 0, 0},
             kExact),
        Near("colour", "grad4 at 1 is d", "vec4(grad4(1.0, " GRAD "), 0.0)", {1, 1, 1, 0},
             kExact),
        Near("colour", "grad4 above 1 is d", "vec4(grad4(7.0, " GRAD "), 0.0)", {1, 1, 1, 0},
             kExact),
        Near("colour", "grad4 between a and b", "vec4(grad4(1.0 / 6.0, " GRAD "), 0.0)",
             {0.5f, 0.5f, 0, 0}, kArith),
        Near("colour", "grad4 between b and c", "vec4(grad4(0.5, " GRAD "), 0.0)",
             {0, 0.5f, 0.5f, 0}, kArith),
        Near("colour", "grad4 between c and d", "vec4(grad4(5.0 / 6.0, " GRAD "), 0.0)",
             {0.5f, 0.5f, 1, 0}, kArith),
        Near("colour", "hex of 0xFF8000", "vec4(hex(16744448), 0.0)",
             {1, 128.0f / 255.0f, 0, 0}, kArith),
        Near("colour", "hex of 0x123456", "vec4(hex(0x123456), 0.0)",
             {18.0f / 255.0f, 52.0f / 255.0f, 86.0f / 255.0f, 0}, kArith),
        Near("colour", "luma weights",
             "vec4(luma(vec3(1.0, 0.0, 0.0)), luma(vec3(0.0, 1.0, 0.0)), "
             "luma(vec3(0.0, 0.0, 1.0)), luma(vec3(1.0)))",
             {0.299f, 0.587f, 0.114f, 1}, kArith),

        // ---- coordinates; `resolution` is 1920 x 1080
        Near("coordinates", "ASPECT and PX of a 1920 x 1080 pass", "vec4(ASPECT(), PX(), 0.0, 0.0)",
             {1920.0f / 1080.0f, 1.0f / 1080.0f, 0, 0}, kArith),
        Near("coordinates", "toUV undoes toP",
             "vec4(toUV(toP(vec2(0.3, 0.7))), toP(vec2(0.3, 0.7)))",
             {0.3f, 0.7f, 0.3f * 1920.0f / 1080.0f, 0.7f}, kArith),
        Near("coordinates", "rot2 turns counter-clockwise",
             "vec4(rot2(PI * 0.5) * vec2(1.0, 0.0), rot2(PI) * vec2(0.0, 1.0))", {0, 1, 0, -1},
             kTranscendental),

        // ---- hashes and noise: (smallest, largest) over many inputs. Besides staying in
        // 0..1, a usable hash reaches near both ends over 576 inputs.
        Within("noise", "hash11 stays in 0..1", "hashRange(0)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "hash21 stays in 0..1", "hashRange(1)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "hash22 stays in 0..1", "hashRange(2)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "hash32 stays in 0..1", "hashRange(3)", {0, 0.97f, 0, 0},
               {0.03f, 1, 0, 0}),
        Within("noise", "fbm2 stays in 0..1 over a grid", "fbm2Range()", {0, 0.5f, 0, 0},
               {0.5f, 1, 0, 0}),

        // ---- buffers; echoTex0..3 hold red 0.1, 0.2, 0.3, 0.4, and the 3 x 2 state (and
        // pre-pass) texture holds (x, y, 10 + x + 3y, 1) at texel (x, y)
        Near("buffers", "echoAt 0..3 read echoTex0..3",
             "vec4(echoAt(0, vec2(0.5)).r, echoAt(1, vec2(0.5)).r, echoAt(2, vec2(0.5)).r, "
             "echoAt(3, vec2(0.5)).r)",
             {0.1f, 0.2f, 0.3f, 0.4f}, kArith),
        Near("buffers", "echoAt of any other index reads echoTex3",
             "vec4(echoAt(5, vec2(0.5)).r, echoAt(-1, vec2(0.5)).r, echoAt(4, vec2(0.5)).r, "
             "echoAt(-100, vec2(2.0)).r)",
             {0.4f, 0.4f, 0.4f, 0.4f}, kArith),
        Near("buffers", "stateCell at (1, 1) is the top-right texel", "stateCell(vec2(1.0))",
             {2, 1, 15, 1}, kExact),
        Near("buffers", "stateCell at (0, 0) is the bottom-left texel", "stateCell(vec2(0.0))",
             {0, 0, 10, 1}, kExact),
        Near("buffers", "stateCell clamps each axis", "stateCell(vec2(-0.5, 2.0))",
             {0, 1, 13, 1}, kExact),
        Near("buffers", "stateCell truncates", "stateCell(vec2(0.5, 0.49))", {1, 0, 11, 1},
             kExact),
        Near("buffers", "preCell at (1, 1) is the top-right texel", "preCell(vec2(1.0))",
             {2, 1, 15, 1}, kExact),

        // ---- input; the 1 x 1 input is (5e-5, 3e-5, 0, 5e-5) and Scope is "Full Frame"
        Near("input", "srcRGB is black where alpha is at most 1e-4",
             "vec4(srcRGB(vec2(0.5)), srcPM(vec2(0.5)).a * 1e4)", {0, 0, 0, 0.5f}, kArith),
        Near("input", "maskAt is 1 everywhere for Full Frame",
             "vec4(maskAt(vec2(0.5)), maskAt(vec2(-3.0, 7.0)), 0.0, 0.0)", {1, 1, 0, 0},
             kExact),

        // ---- Studio 3D
        Near("studio 3D", "vol3D at strength 0.001 returns its input",
             "vec4(vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", 0.001), 0.0)", {0.2f, 0.5f, 0.8f, 0},
             kExact),
        Near("studio 3D", "vol3D at strength 0 or below returns its input",
             "vec4(vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", 0.0).xy, "
             "vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", -1.0).yz)",
             {0.2f, 0.5f, 0.5f, 0.8f}, kExact),
        // The control for the two cases above: at the edge the relighting does change colour.
        Differs("studio 3D", "vol3D relights at the field edge",
                "vec4(vol3D(vec3(0.2, 0.5, 0.8), " EDGE ", 0.5), 0.0)", {0.2f, 0.5f, 0.8f, 0},
                0.01f),
        Near("studio 3D", "vol3D over a flat field keeps the colour",
             "vec4(vol3D(vec3(0.2, 0.5, 0.8), " FLAT ", 1.0), 0.0)", {0.2f, 0.5f, 0.8f, 0},
             kArith),
        Near("studio 3D", "vol3DPM over a flat field keeps the colour",
             "vol3DPM(vec4(0.1, 0.25, 0.4, 0.5), " FLAT ", 1.0)", {0.1f, 0.25f, 0.4f, 0.5f},
             kArith),
        Near("studio 3D", "make3DPM of nothing with no person near is transparent",
             "make3DPM(vec4(0.0), " EMPTY ", 0.9, 0.6, 0.7)", {0, 0, 0, 0}, kArith),
        Near("studio 3D", "rimTube3 of width 0.001 is transparent",
             "rimTube3(" EDGE ", 0.001, " TUBE_COLOURS ", 0.9, 0.0, 0.0)", {0, 0, 0, 0},
             kExact),
        Near("studio 3D", "rimTube3 of width 0 is transparent",
             "rimTube3(" EDGE ", 0.0, " TUBE_COLOURS ", 0.9, 0.0, 0.0)", {0, 0, 0, 0}, kExact),
        // The control: on its iso-line (wide mask 0.5, inset 0, no lumps) the tube is opaque.
        Near("studio 3D", "rimTube3 is opaque on its centre line",
             "vec4(rimTube3(" EDGE ", 0.5, " TUBE_COLOURS ", 0.9, 0.0, 0.0).a)", {1, 1, 1, 1},
             kArith),
    };
    return kCases;
}

// Helpers the cases call, then one branch per case.
std::string CaseShader() {
    std::ostringstream text;
    text << "// Library cases, one per pixel column. The wrapper's generic inertia would shift\n"
            "// the position this text never reads, so it is switched off: this text names\n"
            "// inertia on purpose.\n"
            "uniform float uNaN;\n"
            "uniform float uInf;\n"
            "uniform float uNeg;\n"
            "\n"
            "vec4 hudOverCase(vec3 col, float alpha, vec4 hud) {\n"
            "    hudOver(col, alpha, hud);\n"
            "    return vec4(col, alpha);\n"
            "}\n"
            "\n"
            "// smallest and largest value of one hash over 576 inputs, small and large\n"
            "vec4 hashRange(int which) {\n"
            "    float lo = 1e9;\n"
            "    float hi = -1e9;\n"
            "    for (int j = 0; j < 24; ++j) {\n"
            "        for (int i = 0; i < 24; ++i) {\n"
            "            float scale = (j % 3 == 0) ? 1000.0 : 1.0;\n"
            "            vec2 p = (vec2(i, j) - 12.0) * vec2(37.13, 29.71) * scale + "
            "vec2(0.37, 0.71);\n"
            "            vec4 h;\n"
            "            if (which == 0) h = vec4(hash11(p.x + p.y * 0.013));\n"
            "            else if (which == 1) h = vec4(hash21(p));\n"
            "            else if (which == 2) h = hash22(p).xyxy;\n"
            "            else h = hash32(p).xyzx;\n"
            "            lo = min(lo, min(min(h.x, h.y), min(h.z, h.w)));\n"
            "            hi = max(hi, max(max(h.x, h.y), max(h.z, h.w)));\n"
            "        }\n"
            "    }\n"
            "    return vec4(lo, hi, 0.0, 0.0);\n"
            "}\n"
            "\n"
            "// smallest and largest fbm2 over a 40 x 40 grid\n"
            "vec4 fbm2Range() {\n"
            "    float lo = 1e9;\n"
            "    float hi = -1e9;\n"
            "    for (int j = 0; j < 40; ++j) {\n"
            "        for (int i = 0; i < 40; ++i) {\n"
            "            float v = fbm2((vec2(i, j) - 20.0) * 1.37 + 0.5);\n"
            "            lo = min(lo, v);\n"
            "            hi = max(hi, v);\n"
            "        }\n"
            "    }\n"
            "    return vec4(lo, hi, 0.0, 0.0);\n"
            "}\n"
            "\n"
            "vec4 libraryCase(int c) {\n";
    const std::vector<LibraryCase>& cases = Cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        text << "    if (c == " << i << ") return " << cases[i].expression << ";\n";
    }
    text << "    return vec4(-12345.0);\n"
            "}\n"
            "\n"
            "void main() {\n"
            "    fragColor = libraryCase(int(gl_FragCoord.x));\n"
            "}\n";
    return text.str();
}

// The test effect: its own Motion_Sens keeps the motion reveal out of the wrapper, no 3D
// switch keeps Studio 3D out, so the wrapper only calls the case text.
class LibraryEffect : public FXBase {
public:
    LibraryEffect() {
        RegisterParam("Motion_Sens", 0.5f, 0.0f, 1.0f);
        SetupEffect(CaseShader(), 0, 0, 2);
    }
};

// ---------------------------------------------------------------- the inputs

struct Inputs {
    fxhost::HostTexture input, maskField, physField, state, echo[4];

    bool Create(std::string* error) {
        bool ok = input.Upload(fxhost::ImageRGBA32F(1, 1, 5e-5f, 3e-5f, 0.0f, 5e-5f), 0, 0,
                               {0, 0, 0, 0}, error);
        fxhost::ImageRGBA32F field(64, 4);
        for (int y = 0; y < field.height; ++y) {
            for (int x = 0; x < field.width / 2; ++x) {
                float* t = field.At(x, y);
                t[0] = t[1] = t[2] = 1.0f;
                t[3] = 0.5f;
            }
        }
        ok = ok && maskField.Upload(field, 0, 0, {0, 0, 0, 0}, error);
        // The body at rest: no velocity, no spring displacement.
        ok = ok && physField.Upload(fxhost::ImageRGBA32F(1, 1), 0, 0, {0, 0, 0, 0}, error);
        fxhost::ImageRGBA32F cells(3, 2);
        for (int y = 0; y < cells.height; ++y) {
            for (int x = 0; x < cells.width; ++x) {
                float* t = cells.At(x, y);
                t[0] = static_cast<float>(x);
                t[1] = static_cast<float>(y);
                t[2] = static_cast<float>(10 + x + 3 * y);
                t[3] = 1.0f;
            }
        }
        ok = ok && state.Upload(cells, 0, 0, {0, 0, 0, 0}, error);
        for (int k = 0; k < 4; ++k) {
            ok = ok && echo[k].Upload(fxhost::ImageRGBA32F(1, 1, 0.1f * (k + 1), 0.5f, 0.25f, 1.0f),
                                      0, 0, {0, 0, 0, 0}, error);
        }
        return ok;
    }

    void Release() {
        input.Release();
        maskField.Release();
        physField.Release();
        state.Release();
        for (fxhost::HostTexture& t : echo) t.Release();
    }
};

// Sampler, unit and texture; the units are those of the main pass.
struct Binding {
    const char* sampler;
    int unit;
    unsigned int texture;
};

// ---------------------------------------------------------------- drawing the table

struct TableResult {
    bool rendered = false;
    std::string error;
    fxhost::ImageRGBA32F pixels;
};

TableResult RenderTable() {
    TableResult result;
    const int columns = static_cast<int>(Cases().size());
    LibraryEffect effect;
    ffglex::ShaderProgram program;
    if (!program.Compile(ffglqs::Plugin::EffectVertexShader(),
                         effect.AssembleProgramText(effect.GetFragmentCode()))) {
        result.error = "the case program did not compile (its log is on standard output)";
        return result;
    }
    Inputs inputs;
    ffglex::ScreenQuad quad;
    fxhost::OutputFramebuffer target;
    if (!inputs.Create(&result.error) || !quad.Initialise() ||
        !target.Create(static_cast<unsigned>(columns), 1, fxhost::ColorFormat::kRGBA32F,
                       &result.error)) {
        if (result.error.empty()) result.error = "could not create the quad";
    } else {
        target.BindAsHostTarget();
        program.Use();
        program.Set("resolution", 1920.0f, 1080.0f);
        program.Set("maxUV", 1.0f, 1.0f);
        program.Set("fieldTexel", 1.0f / 64.0f, 1.0f / 4.0f);
        program.Set("time", 0.0f);
        program.Set("Scope", 0.0f);
        program.Set("Mask_Source", 0.0f);
        program.Set("uNaN", std::numeric_limits<float>::quiet_NaN());
        program.Set("uInf", std::numeric_limits<float>::infinity());
        program.Set("uNeg", -1.0f);
        const Binding bindings[] = {
            {"inputTexture", 0, inputs.input.Handle()},
            {"maskField", 1, inputs.maskField.Handle()},
            {"preTex", 4, inputs.state.Handle()},
            {"physField", 5, inputs.physField.Handle()},
            {"stateTex", 8, inputs.state.Handle()},
            {"echoTex0", 9, inputs.echo[0].Handle()},
            {"echoTex1", 10, inputs.echo[1].Handle()},
            {"echoTex2", 11, inputs.echo[2].Handle()},
            {"echoTex3", 12, inputs.echo[3].Handle()},
        };
        for (const Binding& b : bindings) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(b.unit));
            glBindTexture(GL_TEXTURE_2D, b.texture);
            program.SetInt(b.sampler, b.unit);
        }
        quad.Draw();
        result.pixels = target.ReadRGBA32F();
        result.rendered = true;
        for (const Binding& b : bindings) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(b.unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    target.Release();
    quad.release();
    inputs.Release();
    program.release();
    return result;
}

class ShaderLibrary : public orv::test::GlTest {
protected:
    // The table is drawn once, by the first test that needs it, in the shared context.
    static const TableResult& Table() {
        static const TableResult table = RenderTable();
        return table;
    }

    static void CheckGroup(const std::string& group) {
        const TableResult& table = Table();
        ASSERT_TRUE(table.rendered) << table.error;
        const std::vector<LibraryCase>& cases = Cases();
        ASSERT_EQ(table.pixels.width, static_cast<int>(cases.size()));
        int checked = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const LibraryCase& c = cases[i];
            if (group != c.group) continue;
            ++checked;
            const float* p = table.pixels.At(static_cast<int>(i), 0);
            const Vec4 got = {p[0], p[1], p[2], p[3]};
            std::ostringstream message;
            message << c.name << "\n  " << c.expression << "\n  got (" << got.x << ", " << got.y
                    << ", " << got.z << ", " << got.w << ")";
            bool ok = true;
            switch (c.check) {
                case Check::kNear:
                    for (int k = 0; k < 4; ++k) {
                        // A NaN compares false and so fails here.
                        ok = ok && std::fabs(got[k] - c.expected[k]) <= c.tolerance;
                    }
                    message << ", expected (" << c.expected.x << ", " << c.expected.y << ", "
                            << c.expected.z << ", " << c.expected.w << ") +- " << c.tolerance;
                    break;
                case Check::kWithin:
                    for (int k = 0; k < 4; ++k) {
                        ok = ok && got[k] >= c.expected[k] && got[k] <= c.upper[k];
                    }
                    message << ", expected from (" << c.expected.x << ", " << c.expected.y
                            << ", " << c.expected.z << ", " << c.expected.w << ") to ("
                            << c.upper.x << ", " << c.upper.y << ", " << c.upper.z << ", "
                            << c.upper.w << ")";
                    break;
                case Check::kDiffers:
                    ok = false;
                    for (int k = 0; k < 4; ++k) {
                        ok = ok || std::fabs(got[k] - c.expected[k]) > c.tolerance;
                    }
                    for (int k = 0; k < 4; ++k) {
                        ok = ok && std::isfinite(got[k]);
                    }
                    message << ", expected to differ from (" << c.expected.x << ", "
                            << c.expected.y << ", " << c.expected.z << ", " << c.expected.w
                            << ") by more than " << c.tolerance;
                    break;
            }
            EXPECT_TRUE(ok) << message.str();
        }
        EXPECT_GT(checked, 0) << "no case in group " << group;
    }
};

// ---------------------------------------------------------------- checks by group

TEST_F(ShaderLibrary, SafeMathGuardsItsInputs) { CheckGroup("safe math"); }
TEST_F(ShaderLibrary, PremultipliedOutput) { CheckGroup("output"); }
TEST_F(ShaderLibrary, Colour) { CheckGroup("colour"); }
TEST_F(ShaderLibrary, Coordinates) { CheckGroup("coordinates"); }
TEST_F(ShaderLibrary, HashesAndNoiseStayInRange) { CheckGroup("noise"); }
TEST_F(ShaderLibrary, BufferAccessors) { CheckGroup("buffers"); }
TEST_F(ShaderLibrary, InputAccessors) { CheckGroup("input"); }
TEST_F(ShaderLibrary, Studio3D) { CheckGroup("studio 3D"); }

}  // namespace
