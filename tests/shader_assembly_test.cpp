// Shader assembly as text: the pieces of the main, pre-pass and state programs and their order,
// the renaming of the effect's main and of i_uv, the safe-math rewrite of built-in calls, and
// the switch block. Pure; whether the results compile is checked in framework_setup_gltest.
//
// Sections: rewrite rules; main renaming and i_uv; switches from the effect's setup; the
// radial blur's program; pre-pass and state programs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effect_shader.h"
#include "effects/tidewash/tidewash.h"
#include "embedded_shaders.h"
#include "framework/fx_base.h"
#include "framework/pipeline/program_builder.h"
#include "framework/shader_assembly.h"

namespace {

const char kCommonBanner[] =
    "// ---------------------------------------------------------------- OrvFX common";
const char kMainGlobals[] =
    "\nvec2 fxUV = vec2(0.0);\nvec2 fxUV0 = vec2(0.0);\nuniform sampler2D revealField;\n"
    "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
const char kBufferGlobals[] =
    "\nvec2 fxUV = vec2(0.0);\nvec2 fxUV0 = vec2(0.0);\nuniform sampler2D revealField;\n";
const char kPreMain[] =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), "
    "vec4( 65000.0 ) ); }\n";
const char kStateMain[] =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), "
    "vec4( 65000.0 ) ); }\n";

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------- rewrite rules

TEST(SafeMathRewrite, RewritesCallSitesOnly) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"each of the seven names",
         "smoothstep(a) normalize(a) sqrt(a) pow(a) atan(a) log2(a) log(a)",
         "fxSmoothstep(a) fxNormalize(a) fxSqrt(a) fxPow(a) fxAtan(a) fxLog2(a) fxLog(a)"},
        {"at the very start", "pow(x, y)", "fxPow(x, y)"},
        {"blank before the parenthesis", "a = pow (x, y);", "a = fxPow (x, y);"},
        {"tab and blanks before the parenthesis", "a = pow\t \t(x, y);",
         "a = fxPow\t \t(x, y);"},
        {"line break before the parenthesis", "a = pow\n(x, y);", "a = pow\n(x, y);"},
        {"blank then line break", "a = pow \n(x, y);", "a = pow \n(x, y);"},
        {"name at the end of the text", "float pow", "float pow"},
        {"name followed by a blank and the end", "x = sqrt ", "x = sqrt "},
        {"no parenthesis", "float sqrt2 = sqrt;", "float sqrt2 = sqrt;"},
        {"tail of a longer identifier", "inversesqrt(x) + mypow(x) + _log(x) + v2sqrt(x)",
         "inversesqrt(x) + mypow(x) + _log(x) + v2sqrt(x)"},
        {"head of a longer identifier", "power(x) + atan2(y, x) + logx(z) + sqrtf(x)",
         "power(x) + atan2(y, x) + logx(z) + sqrtf(x)"},
        // Only the character right before the name counts: a blank after the '.' makes a call.
        {"member access", "s.pow(x) + s. sqrt(x)", "s.pow(x) + s. fxSqrt(x)"},
        {"operators and brackets before the name", "(-pow(a,b)*sqrt(c)+[log(d)]",
         "(-fxPow(a,b)*fxSqrt(c)+[fxLog(d)]"},
        {"nested calls", "pow(pow(a, b), sqrt(sqrt(c)))",
         "fxPow(fxPow(a, b), fxSqrt(fxSqrt(c)))"},
        {"log2 becomes fxLog2, never fxLog followed by 2", "log2(x) + log(y) + log2 (z)",
         "fxLog2(x) + fxLog(y) + fxLog2 (z)"},
        {"comments are rewritten like code", "// uses pow(x) here\n/* sqrt (y) */",
         "// uses fxPow(x) here\n/* fxSqrt (y) */"},
        {"replacements are never rewritten again",
         "fxPow(a) fxSqrt(a) fxLog(a) fxLog2(a) fxAtan(a) fxNormalize(a) fxSmoothstep(a)",
         "fxPow(a) fxSqrt(a) fxLog(a) fxLog2(a) fxAtan(a) fxNormalize(a) fxSmoothstep(a)"},
        {"line breaks and tabs before the name", "\npow(a)\tsqrt(b)", "\nfxPow(a)\tfxSqrt(b)"},
        {"empty text", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orv::SafeMathRewrite(c.input), c.expected) << c.name;
    }
}

TEST(SafeMathRewrite, LeavesNoCallSiteInTheLibraryTexts) {
    // A rewritten text has no call site left, so a second pass changes nothing. Checked on
    // the real texts, which call most of the seven built-ins, in code and in comments.
    const std::string once = orv::SafeMathRewrite(orv::CommonLibrary() +
                                                  orv::kEffectShader);
    EXPECT_EQ(orv::SafeMathRewrite(once), once);
    EXPECT_NE(once.find("fxSmoothstep("), std::string::npos);
}

// ---------------------------------------------------------------- main renaming and i_uv

TEST(RenameMain, RenamesTheFirstExactMainOnly) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"exact", "void main() { }", "void fxMainOrv() { }"},
        {"first of two", "void main() {}\nvoid main() {}", "void fxMainOrv() {}\nvoid main() {}"},
        {"blank before the parenthesis", "void main () { }", "void main () { }"},
        {"blank between the parentheses", "void main( ) { }", "void main( ) { }"},
        {"no main", "vec4 f() { return vec4(0.0); }", "vec4 f() { return vec4(0.0); }"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orv::RenameMain(c.input, "fxMainOrv"), c.expected) << c.name;
    }
}

TEST(ReplaceInputUV, ReplacesEveryOccurrenceAlsoInsideIdentifiers) {
    EXPECT_EQ(orv::ReplaceInputUV("vec2 p = i_uv; // i_uv\nvec2 my_i_uv_2 = i_uvi_uv;"),
              "vec2 p = fxUV; // fxUV\nvec2 my_fxUV_2 = fxUVfxUV;");
    EXPECT_EQ(orv::ReplaceInputUV("i_u v"), "i_u v");
}

// ---------------------------------------------------------------- switches from the setup

// A test effect: optional own parameters, then the framework's setup with the given text.
class TextEffect : public FXBase {
public:
    TextEffect(const std::string& text, int with3D, const std::vector<std::string>& own = {}) {
        for (const std::string& name : own) {
            RegisterParam(name, 0.5f, 0.0f, 1.0f);
        }
        SetupEffect(text, with3D, orv::kPresetFragment, orv::kScopeFullFrame);
    }
};

const char kPlainEffect[] = "void main() { fragColor = srcPM(i_uv / maxUV); }\n";

std::string SwitchesOf(const std::string& fragmentCode) {
    // The four define lines come first.
    std::size_t end = 0;
    for (int line = 0; line < 4 && end != std::string::npos; ++line) {
        end = fragmentCode.find('\n', end + (line ? 1 : 0));
    }
    return fragmentCode.substr(0, end);
}

std::string Block(int inertia, int make3D, int motion, int brand) {
    return "#define FX_GENERIC_INERTIA " + std::to_string(inertia) + "\n#define FX_MAKE_3D " +
           std::to_string(make3D) + "\n#define FX_MOTION_REVEAL " + std::to_string(motion) +
           "\n#define FX_BRAND " + std::to_string(brand);
}

TEST(ShaderSwitches, FollowTheEffectTextAndSetup) {
    struct Case {
        const char* name;
        std::string text;
        int with3D;
        std::vector<std::string> own;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain effect without 3D", kPlainEffect, 0, {}, Block(1, 0, 1, 0)},
        {"3D switch", kPlainEffect, 5, {}, Block(1, 1, 1, 0)},
        // An effect that reads the physics moves things itself: no generic inertia.
        {"reads bodyVel", "void main() { fragColor = vec4(bodyVel(vec2(0.5)), 0.0, 1.0); }\n", 0,
         {}, Block(0, 0, 1, 0)},
        {"reads inertiaD", "void main() { fragColor = vec4(inertiaD(vec2(0.5)), 0.0, 1.0); }\n",
         0, {}, Block(0, 0, 1, 0)},
        {"mentions inertia only in a comment",
         "// no inertia here\nvoid main() { fragColor = vec4(0.0); }\n", 0, {},
         Block(0, 0, 1, 0)},
        {"mentions bodyVel only in a comment",
         "/* bodyVel */ void main() { fragColor = vec4(0.0); }\n", 0, {}, Block(0, 0, 1, 0)},
        // The substring test is case-sensitive: the Inertia parameter uniform does not count.
        {"reads the Inertia uniform",
         "void main() { fragColor = vec4(Inertia, bodyvel, 0.0, 1.0); }\n", 0, {"bodyvel"},
         Block(1, 0, 1, 0)},
        {"own Motion_Sens", kPlainEffect, 0, {"Motion_Sens"}, Block(1, 0, 0, 0)},
        {"own Motion_Sens2", kPlainEffect, 0, {"Motion_Sens2"}, Block(1, 0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextEffect effect(c.text, c.with3D, c.own);
        EXPECT_EQ(SwitchesOf(effect.GetFragmentCode()), c.expected);
        EXPECT_EQ(effect.genericInertia, StartsWith(c.expected, "#define FX_GENERIC_INERTIA 1"));
    }
    // The block helper on its own: brand and the exact line format, no final line break.
    orv::ShaderSwitches all;
    all.genericInertia = all.make3D = all.motionReveal = all.brand = true;
    EXPECT_EQ(orv::SwitchBlock(all), Block(1, 1, 1, 1));
    EXPECT_EQ(orv::SwitchBlock(orv::ShaderSwitches()), Block(0, 0, 0, 0));
}

// ---------------------------------------------------------------- the radial blur's program

TEST(MainProgram, TidewashHasItsSwitchesAndNoBufferPrograms) {
    const ZUNA_Tidewash effect;
    EXPECT_TRUE(StartsWith(effect.GetFragmentCode(), Block(1, 1, 1, 0) + "\n"));
    EXPECT_FALSE(effect.temporal.pre);
    EXPECT_FALSE(effect.temporal.state);
    EXPECT_EQ(effect.temporal.historyDepth, 0);
    EXPECT_TRUE(effect.preSource.empty());
    EXPECT_TRUE(effect.stateSource.empty());
    // Its main became fxMainOrv and its square goes through the guarded pow.
    const std::string& code = effect.GetFragmentCode();
    const std::size_t helpers = code.find(
        "// ---------------------------------------------------------------- ZUNA helpers");
    ASSERT_NE(helpers, std::string::npos);
    EXPECT_NE(code.find("void fxMainOrv()", helpers), std::string::npos);
    EXPECT_NE(code.find("+ fxPow(luma(col), 2.0)", helpers), std::string::npos);
    EXPECT_EQ(Count(code, "void main()"), 1u);
}

// FNV-1a, 64 bits: a fingerprint of a whole program text.
std::uint64_t Fingerprint(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

// The common library is kept as one file per topic and joined at assembly. Its topics follow in
// the library's order, and the radial blur's whole program (prelude included) is, byte for byte,
// the text it was when the library was one file: the fingerprint and size were taken from that
// build, then once more when the effect's dry side of Mix moved to the undisplaced input (the
// library text itself unchanged), and again when srcPM gained its form for an input that clamps
// to its own edge (FX_EDGE_SAMPLED_INPUT, compiled into lean variants only), when the framework
// took over the blend over the host's input (FX_MIX_AMOUNT), and when the hashes and noise became
// precise scalar arithmetic and fxUV, fxUV0 got initial values. A deliberate change of a shader
// text changes them; take the new values from this test's failure message then.
TEST(MainProgram, TheLibraryTopicsJoinIntoTheProgramTextOfTheSingleFile) {
    const std::string library = orv::CommonLibrary();
    const char* const topics[] = {"OrvFX common", "uniforms", "input access", "buffers",
                                  "coordinates", "hashes and noise", "colour",
                                  "premultiplied output", "brand kit"};
    std::size_t last = 0;
    for (const char* topic : topics) {
        const std::string banner =
            std::string("// ---------------------------------------------------------------- ") +
            topic + "\n";
        const std::size_t at = library.find(banner);
        ASSERT_NE(at, std::string::npos) << topic;
        EXPECT_EQ(Count(library, banner), 1u) << topic;
        EXPECT_GE(at, last) << topic << " out of order";
        last = at;
    }
    EXPECT_EQ(library.find(kCommonBanner), 0u);

    const ZUNA_Tidewash effect;
    const std::string program = effect.AssembleProgramText(effect.GetFragmentCode());
    EXPECT_EQ(program.size(), 39761u);
    EXPECT_EQ(Fingerprint(program), 0x84edc655e0b9dbcaull)
        << std::hex << "fingerprint now 0x" << Fingerprint(program);
}

// A test effect with a marker line, i_uv in several spellings and a plain built-in call.
const char kMarkedEffect[] =
    "// effect marker\n"
    "vec2 my_i_uv_copy() { return i_uv; }  // i_uv in a comment\n"
    "vec4 fxPre(vec2 uv) { return vec4(sqrt(uv.x)); }\n"
    "vec4 fxState(vec2 uv) { return stateAt(uv) + vec4(pow (uv.y, 2.0)); }\n"
    "void main() { fragColor = vec4(my_i_uv_copy(), 0.0, 1.0); }\n";

TEST(MainProgram, PiecesComeInOrder) {
    const TextEffect effect(kMarkedEffect, 1);
    const std::string& code = effect.GetFragmentCode();
    const std::string safeMath = orv::shaders::library_safe_math_glsl;
    const std::string head = Block(1, 1, 1, 0) + kMainGlobals + safeMath;
    // The safe-math library is inserted unchanged (it calls the plain built-ins itself) and
    // starts with a line break.
    ASSERT_TRUE(StartsWith(code, head));
    EXPECT_EQ(safeMath.front(), '\n');
    EXPECT_NE(safeMath.find("return pow(max(x, 1e-30), y);"), std::string::npos);

    const std::string tail = code.substr(head.size());
    EXPECT_TRUE(StartsWith(tail, kCommonBanner)) << tail.substr(0, 120);
    // The Studio 3D part of the library comes before the effect; the wrapper main (rewritten
    // like the rest) closes the program right after the effect code.
    const std::string wrapper = orv::SafeMathRewrite(orv::shaders::library_wrapper_main_glsl);
    ASSERT_TRUE(EndsWith(tail, wrapper));
    const std::size_t wrapperAt = tail.size() - wrapper.size();
    const std::size_t studio = tail.find("vec4 make3DPM(");
    const std::size_t effectAt = tail.find("// effect marker\n");
    ASSERT_NE(effectAt, std::string::npos);
    EXPECT_LT(studio, effectAt);
    ASSERT_LE(effectAt, wrapperAt);
    EXPECT_EQ(Count(code, "void main()"), 1u);
    EXPECT_NE(tail.find("void main()", wrapperAt), std::string::npos);

    // The effect code: main renamed, i_uv replaced everywhere in it, built-ins rewritten.
    const std::string effectCode = tail.substr(effectAt, wrapperAt - effectAt);
    EXPECT_EQ(effectCode,
              "// effect marker\n"
              "vec2 my_fxUV_copy() { return fxUV; }  // fxUV in a comment\n"
              "vec4 fxPre(vec2 uv) { return vec4(fxSqrt(uv.x)); }\n"
              "vec4 fxState(vec2 uv) { return stateAt(uv) + vec4(fxPow (uv.y, 2.0)); }\n"
              "void fxMainOrv() { fragColor = vec4(my_fxUV_copy(), 0.0, 1.0); }\n");
    // The wrapper itself still reads the real input position.
    EXPECT_NE(tail.find("vec2 uv0 = i_uv / maxUV;", wrapperAt), std::string::npos);
    // Library and wrapper were rewritten too.
    EXPECT_EQ(orv::SafeMathRewrite(tail), tail);
}

TEST(MainProgram, MainWithABlankIsKeptBesideTheWrapperMain) {
    const TextEffect effect("void main () { fragColor = vec4(1.0); }\n", 0);
    const std::string& code = effect.GetFragmentCode();
    EXPECT_NE(code.find("void main () { fragColor = vec4(1.0); }"), std::string::npos);
    EXPECT_EQ(code.find("void fxMainOrv()"), std::string::npos);
    EXPECT_EQ(Count(code, "void main()"), 1u);  // the wrapper's
}

// ---------------------------------------------------------------- pre-pass and state programs

// A test effect with every optional buffer, configured before its setup as an effect must.
class BufferEffect : public FXBase {
public:
    explicit BufferEffect(const std::string& text) {
        RegisterParam("Amount", 0.5f, 0.0f, 1.0f);
        EnableHistory(3);
        EnableState(0.5f, 2);
        EnablePre(0.25f);
        SetupEffect(text, orv::kWith3D, orv::kPresetWater, orv::kScopePersonByLumaKey);
    }
};

TEST(BufferPrograms, PreAndStateProgramsHaveTheirOwnHeadAndMain) {
    const BufferEffect effect(kMarkedEffect);
    ASSERT_TRUE(effect.temporal.pre);
    ASSERT_TRUE(effect.temporal.state);
    EXPECT_EQ(effect.temporal.historyDepth, 3);
    const std::string safeMath = orv::shaders::library_safe_math_glsl;
    // The effect text as handed in: main renamed out of the way, i_uv untouched, built-ins
    // rewritten.
    const std::string effectCode =
        "// effect marker\n"
        "vec2 my_i_uv_copy() { return i_uv; }  // i_uv in a comment\n"
        "vec4 fxPre(vec2 uv) { return vec4(fxSqrt(uv.x)); }\n"
        "vec4 fxState(vec2 uv) { return stateAt(uv) + vec4(fxPow (uv.y, 2.0)); }\n"
        "void fxUnusedMainOrv() { fragColor = vec4(my_i_uv_copy(), 0.0, 1.0); }\n";

    struct Case {
        const char* name;
        const std::string& source;
        const char* define;
        const char* entry;
    };
    const Case cases[] = {{"pre-pass", effect.preSource, "#define FX_PRE 1", kPreMain},
                          {"state", effect.stateSource, "#define FX_STATE 1", kStateMain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = std::string(c.define) + kBufferGlobals + safeMath;
        ASSERT_TRUE(StartsWith(c.source, head));
        const std::string tail = c.source.substr(head.size());
        EXPECT_TRUE(StartsWith(tail, kCommonBanner));
        const std::size_t effectAt = tail.find("// effect marker\n");
        ASSERT_NE(effectAt, std::string::npos);
        EXPECT_LT(tail.find("vec4 make3DPM("), effectAt);
        // Effect code, then the entry point line between line breaks, and nothing after.
        EXPECT_EQ(tail.substr(effectAt), effectCode + c.entry);
        EXPECT_EQ(c.source.find("FX_GENERIC_INERTIA"), std::string::npos);
        EXPECT_EQ(c.source.find("inertiaField;"), std::string::npos);
        EXPECT_EQ(c.source.find("fxInertiaPre"), std::string::npos);
        EXPECT_EQ(orv::SafeMathRewrite(tail), tail);
    }
    // The main program of the same effect is assembled as always.
    EXPECT_TRUE(StartsWith(effect.GetFragmentCode(), Block(1, 1, 1, 0) + kMainGlobals));
}

TEST(BufferPrograms, OnlyTheSwitchedOnProgramIsMade) {
    class PreOnly : public FXBase {
    public:
        PreOnly() {
            EnablePre();
            SetupEffect(kMarkedEffect, orv::kNo3D, orv::kPresetFragment, orv::kScopeFullFrame);
        }
    };
    class StateOnly : public FXBase {
    public:
        StateOnly() {
            EnableState();
            SetupEffect(kMarkedEffect, orv::kNo3D, orv::kPresetFragment, orv::kScopeFullFrame);
        }
    };
    const PreOnly pre;
    EXPECT_TRUE(StartsWith(pre.preSource, "#define FX_PRE 1\n"));
    EXPECT_TRUE(pre.stateSource.empty());
    const StateOnly state;
    EXPECT_TRUE(state.preSource.empty());
    EXPECT_TRUE(StartsWith(state.stateSource, "#define FX_STATE 1\n"));
}

// A unit's compile-time switch goes right after the #version line, which must stay first; a
// text without one gets it in front. Switches added one after another all sit there.
TEST(WithDefine, PutsTheSwitchRightAfterTheVersionLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"#version 410 core\nvoid main() {}\n",
         "#version 410 core\n#define FX_A 1\nvoid main() {}\n"},
        {"void main() {}\n", "#define FX_A 1\nvoid main() {}\n"},
        {"// #version 410 core\nvoid main() {}\n",
         "#define FX_A 1\n// #version 410 core\nvoid main() {}\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orv::WithDefine(c.text, "FX_A", "1"), c.expected) << c.text;
    }
    const std::string once = orv::WithDefine("#version 410 core\nx\n", "FX_A", "1");
    EXPECT_EQ(orv::WithDefine(once, "FX_B", "-1"),
              "#version 410 core\n#define FX_B -1\n#define FX_A 1\nx\n");
}

}  // namespace
