/*
 * Builds the GLSL of an effect's programs by joining text: defines and globals first, then the
 * safe-math functions, then a body of common library, effect text and entry point. Only that body
 * goes through the renaming of built-ins; the safe-math text is added outside it, so built-in
 * calls written there stay as they are. The main program also turns i_uv into fxUV, while the
 * pre-pass and state programs share one builder and keep i_uv. Nothing is remembered between
 * calls.
 */
#include "framework/shader_assembly.h"

#include <cstring>

#include "embedded_shaders.h"

namespace orv {
namespace {

// fxUV and fxUV0 are written by the wrapper main before the effect runs; the initial values
// only keep compilers that check in source order from warning that the effect's helpers, which
// come first, read them uninitialised.
const char kMainGlobals[] =
    "\nvec2 fxUV = vec2(0.0);\nvec2 fxUV0 = vec2(0.0);\nuniform sampler2D revealField;"
    "\nuniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
const char kBufferGlobals[] =
    "\nvec2 fxUV = vec2(0.0);\nvec2 fxUV0 = vec2(0.0);\nuniform sampler2D revealField;\n";
// The pre-pass may write negative values; the state entry point below cuts them off at 0. Both
// pass i_uv / maxUV, so an i_uv equal to maxUV arrives as 1.
const char kPreMain[] =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), "
    "vec4( 65000.0 ) ); }\n";
const char kStateMain[] =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), "
    "vec4( 65000.0 ) ); }\n";

// Counting '.' as part of a name keeps a member such as v.pow from being taken for the built-in.
bool IsIdentifierOrMember(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           c == '_' || c == '.';
}

// Works in place from left to right. With "pow" and "fxPow", "pow (x)" becomes "fxPow (x)" with
// its blank kept, while "mypow(x)" and "power(x)" stay. Comments are not recognised, so a call
// written in one is renamed too.
void RewriteCalls(std::string& text, const std::string& name, const std::string& replacement) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(name, from);
        if (at == std::string::npos) {
            return;
        }
        bool callSite = at == 0 || !IsIdentifierOrMember(text[at - 1]);
        if (callSite) {
            std::size_t next = at + name.size();
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                ++next;
            }
            callSite = next < text.size() && text[next] == '(';
        }
        if (callSite) {
            text.replace(at, name.size(), replacement);
            // Going on behind the inserted text means a replacement is never searched again, even
            // if it contained the name.
            from = at + replacement.size();
        } else {
            from = at + 1;
        }
    }
}

// The effect's own main would clash with the one in entryPoint, so it is renamed. The define
// carries no line break; the globals begin with one, and that ends the directive.
std::string AssembleBufferProgram(const std::string& effectText, const char* define,
                                  const char* entryPoint) {
    std::string body = CommonLibrary();
    body += RenameMain(effectText, "fxUnusedMainOrv");
    body += entryPoint;
    std::string code = define;
    code += kBufferGlobals;
    code += shaders::library_safe_math_glsl;
    code += SafeMathRewrite(std::move(body));
    return code;
}

}  // namespace

std::string RenameMain(std::string text, const char* newName) {
    static const char kMain[] = "void main()";
    const std::size_t at = text.find(kMain);
    if (at != std::string::npos) {
        // sizeof counts the literal's closing null, hence the - 1: exactly 11 characters are
        // replaced.
        text.replace(at, sizeof(kMain) - 1, std::string("void ") + newName + "()");
    }
    return text;
}

std::string ReplaceInputUV(std::string text) {
    std::size_t from = 0;
    while ((from = text.find("i_uv", from)) != std::string::npos) {
        // Both names have four characters, so the text keeps its length.
        text.replace(from, 4, "fxUV");
        from += 4;
    }
    return text;
}

std::string SafeMathRewrite(std::string text) {
    static const char* const kRules[][2] = {
        {"smoothstep", "fxSmoothstep"}, {"normalize", "fxNormalize"}, {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},               {"atan", "fxAtan"},           {"log2", "fxLog2"},
        {"log", "fxLog"},
    };
    // No rule undoes another: "log" does not match "log2(x)", because '2' is neither a blank nor
    // '(', and the fx names differ in case. "inversesqrt(x)" stays, as a letter precedes "sqrt".
    for (const auto& rule : kRules) {
        RewriteCalls(text, rule[0], rule[1]);
    }
    return text;
}

std::string SwitchBlock(const ShaderSwitches& switches) {
    std::string block;
    block += "#define FX_GENERIC_INERTIA ";
    block += switches.genericInertia ? '1' : '0';
    block += "\n#define FX_MAKE_3D ";
    block += switches.make3D ? '1' : '0';
    block += "\n#define FX_MOTION_REVEAL ";
    block += switches.motionReveal ? '1' : '0';
    block += "\n#define FX_BRAND ";
    block += switches.brand ? '1' : '0';
    return block;
}

// The common library is one file per topic (shaders/library/common/), joined in this order
// into the one text every program has always had; Studio 3D follows it.
std::string CommonLibrary() {
    static const char* const kTopics[] = {
        shaders::library_common_0_overview_glsl,
        shaders::library_common_1_uniforms_glsl,
        shaders::library_common_2_input_access_glsl,
        shaders::library_common_3_buffers_glsl,
        shaders::library_common_4_coordinates_glsl,
        shaders::library_common_5_hashes_noise_glsl,
        shaders::library_common_6_colour_glsl,
        shaders::library_common_7_premultiplied_output_glsl,
        shaders::library_common_8_brand_kit_glsl,
    };
    std::string text;
    for (const char* topic : kTopics) {
        text += topic;
    }
    return text + shaders::library_studio3d_glsl;
}

std::string AssembleMainProgram(const std::string& effectText, const ShaderSwitches& switches) {
    std::string body = CommonLibrary();
    body += ReplaceInputUV(RenameMain(effectText, "fxMainOrv"));
    // Tested here and again below, so the blend code and the define and uniforms added for it go
    // in together or not at all.
    if (!switches.mixName.empty()) {
        body += shaders::library_over_input_glsl;
    }
    body += shaders::library_wrapper_main_glsl;
    std::string code = SwitchBlock(switches);
    code += kMainGlobals;
    if (!switches.mixName.empty()) {
        // fxDryHere is 0 when a later pass lays the result over the input at full size.
        code += "#define FX_MIX_AMOUNT " + switches.mixName +
                "\nuniform sampler2D fxHostInput;\nuniform float fxDryHere;\n";
    }
    code += shaders::library_safe_math_glsl;
    code += SafeMathRewrite(std::move(body));
    return code;
}

std::string AssemblePreProgram(const std::string& effectText) {
    return AssembleBufferProgram(effectText, "#define FX_PRE 1", kPreMain);
}

std::string AssembleStateProgram(const std::string& effectText) {
    return AssembleBufferProgram(effectText, "#define FX_STATE 1", kStateMain);
}

}  // namespace orv
