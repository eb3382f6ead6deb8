// GL setup of effects built on FXBase, in-process in the shared headless 4.1 core context:
// every assembled program compiles and links, the framework builds the programs its
// configuration asks for, and a compile error anywhere fails the setup with every program built
// so far given back to the program cache.
//
// Sections: test effects; programs that build; programs that fail.
#include <gtest/gtest.h>

#include <string>

#include "effects/tidewash/tidewash.h"
#include "framework/fx_base.h"
#include "host/program_cache.h"
#include "host/shader_program.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"

#include <GL/glew.h>

namespace {

// ---------------------------------------------------------------- test effects

// A small viewport: setup only records it, but keep it wide and short like every GL test here.
const FFGLViewportStruct kViewport = {0, 0, 320, 64};

// An effect with every optional buffer. Its helpers exist in all three programs; FX_PRE and
// FX_STATE let a test break one program only.
const char kBufferEffect[] =
    "vec4 fxPre(vec2 uv) {\n"
    "#if defined(FX_PRE) && defined(BREAK_PRE)\n"
    "    return undeclaredInThePrePass;\n"
    "#endif\n"
    "    return srcPM(uv) * 0.5 + vec4(hash21(uv * 100.0));\n"
    "}\n"
    "vec4 fxState(vec2 uv) {\n"
    "#if defined(FX_STATE) && defined(BREAK_STATE)\n"
    "    return undeclaredInTheStatePass;\n"
    "#endif\n"
    "    vec4 last = stateCell(uv) * exp(-stateDt) + preAt(uv) * 0.1;\n"
    "    return last + echoAt(0, uv) * float(stateIter);\n"
    "}\n"
    "void main() {\n"
    "    vec2 uv = i_uv / maxUV;\n"
    "    fragColor = safePM(stateAt(uv) + preCell(uv) + echoAt(1, uv) * echoAge.x);\n"
    "}\n";

class BufferEffect : public FXBase {
public:
    // `prefix` goes in front of the effect text (a #define that breaks one program).
    explicit BufferEffect(const std::string& prefix = "") {
        RegisterParam("Amount", 0.5f, 0.0f, 1.0f);
        EnableHistory(2);
        EnableState(0.5f, 2);
        EnablePre(0.5f);
        SetupEffect(prefix + kBufferEffect, orv::kWith3D, orv::kPresetLight,
                    orv::kScopeFullFrame);
    }
};

// An effect whose main is written "main ()": it keeps that name next to the wrapper's main.
class BlankMainEffect : public FXBase {
public:
    BlankMainEffect() {
        SetupEffect("void main () { fragColor = srcPM(i_uv / maxUV); }\n", orv::kNo3D,
                    orv::kPresetFragment, orv::kScopeFullFrame);
    }
};

class FrameworkSetup : public orv::test::GlTest {};

// ---------------------------------------------------------------- programs that build

// One frame of `effect` at its defaults over a small opaque picture, as a host draws it.
void RenderDefaultFrame(ffglqs::Plugin& effect) {
    std::string error;
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(input.Upload(fxhost::ImageRGBA8(kViewport.width, kViewport.height, 90, 60, 30, 255),
                             0, 0, {}, &error))
        << error;
    ASSERT_TRUE(output.Create(kViewport.width, kViewport.height, fxhost::ColorFormat::kRGBA8,
                              &error))
        << error;
    output.BindAsHostTarget();
    FFGLTextureStruct record = input.Record();
    FFGLTextureStruct* inputs[1] = {&record};
    ProcessOpenGLStruct frame{1, inputs, output.Fbo()};
    EXPECT_EQ(effect.ProcessFrame(frame), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    input.Release();
    output.Release();
}

// GL setup builds every program a frame at the defaults draws with, the lean variant of the
// effect program included: the first frame compiles nothing (a compile there is a visible
// hitch on a live show). GL release gives every one of them back.
TEST_F(FrameworkSetup, TidewashSetupBuildsEveryProgramItsFirstFrameNeeds) {
    const std::size_t before = ffglex::ProgramCache::EntryCount();
    ZUNA_Tidewash effect;
    ASSERT_TRUE(effect.GlSetup(kViewport));
    EXPECT_TRUE(FXBaseProbe(effect).LeanVariantReady());
    const std::size_t afterSetup = ffglex::ProgramCache::EntryCount();
    EXPECT_GT(afterSetup, before + 1) << "the effect program and the framework's";
    RenderDefaultFrame(effect);
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), afterSetup);
    effect.GlRelease();
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), before);
}

TEST_F(FrameworkSetup, PreStateAndHistoryProgramsBuildToo) {
    const std::size_t before = ffglex::ProgramCache::EntryCount();
    ZUNA_Tidewash plain;
    ASSERT_TRUE(plain.GlSetup(kViewport));
    const std::size_t withPlain = ffglex::ProgramCache::EntryCount();
    BufferEffect effect;
    ASSERT_FALSE(effect.preSource.empty());
    ASSERT_FALSE(effect.stateSource.empty());
    ASSERT_TRUE(effect.GlSetup(kViewport));
    // Beside the programs it shares with the radial blur: its own effect program, its lean
    // variant, and the state, pre-pass and history copy programs.
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), withPlain + 5);
    const std::size_t afterSetup = ffglex::ProgramCache::EntryCount();
    RenderDefaultFrame(effect);
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), afterSetup) << "a frame compiled a program";
    effect.GlRelease();
    plain.GlRelease();
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), before);
}

TEST_F(FrameworkSetup, SecondInstanceSharesEveryProgram) {
    const std::size_t before = ffglex::ProgramCache::EntryCount();
    ZUNA_Tidewash first;
    ZUNA_Tidewash second;
    ASSERT_TRUE(first.GlSetup(kViewport));
    const std::size_t withOne = ffglex::ProgramCache::EntryCount();
    ASSERT_TRUE(second.GlSetup(kViewport));
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), withOne);
    // Releasing one instance must leave the other's programs alive.
    first.GlRelease();
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), withOne);
    second.GlRelease();
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), before);
}

// ---------------------------------------------------------------- programs that fail

TEST_F(FrameworkSetup, MainWrittenWithABlankFailsToCompile) {
    const std::size_t before = ffglex::ProgramCache::EntryCount();
    BlankMainEffect effect;
    // Directly, as the kit builds it: two entry points named main.
    ffglex::ShaderProgram program;
    EXPECT_FALSE(program.Compile(ffglqs::Plugin::EffectVertexShader(),
                                 effect.AssembleProgramText(effect.GetFragmentCode())));
    EXPECT_FALSE(program.IsReady());
    // And through the setup, which then builds nothing of the framework.
    EXPECT_FALSE(effect.GlSetup(kViewport));
    EXPECT_EQ(FXBaseProbe(effect).ProgramsBuiltAtSetup(), 0);
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), before);
}

TEST_F(FrameworkSetup, FailingFrameworkProgramReleasesEveryProgramBuiltBefore) {
    // A live instance holds the shared framework programs, so the failing setup finds them in
    // the cache; giving back more than it took would delete them under the live instance.
    const std::size_t empty = ffglex::ProgramCache::EntryCount();
    ZUNA_Tidewash live;
    ASSERT_TRUE(live.GlSetup(kViewport));
    const std::size_t withLive = ffglex::ProgramCache::EntryCount();

    struct Case {
        const char* name;
        const char* prefix;
        int builtBeforeFailure;
    };
    const Case cases[] = {
        // mask, field blur, motion field, then the state program fails
        {"state program", "#define BREAK_STATE\n", 3},
        // ... state built, then the pre-pass program fails
        {"pre-pass program", "#define BREAK_PRE\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BufferEffect broken(c.prefix);
        // The main program of the same text compiles: the failure is the framework's.
        ffglex::ShaderProgram mainProgram;
        ASSERT_TRUE(mainProgram.Compile(ffglqs::Plugin::EffectVertexShader(),
                                        broken.AssembleProgramText(broken.GetFragmentCode())));
        const std::size_t withMain = ffglex::ProgramCache::EntryCount();

        EXPECT_FALSE(broken.GlSetup(kViewport));
        EXPECT_EQ(FXBaseProbe(broken).ProgramsBuiltAtSetup(), c.builtBeforeFailure);
        EXPECT_EQ(ffglex::ProgramCache::EntryCount(), withMain);
        // A second release (the instance being torn down) gives back nothing more.
        broken.GlRelease();
        EXPECT_EQ(ffglex::ProgramCache::EntryCount(), withMain);
        mainProgram.release();
        EXPECT_EQ(ffglex::ProgramCache::EntryCount(), withLive);
    }

    // The live instance's programs survived: a new instance still shares all of them.
    ZUNA_Tidewash another;
    ASSERT_TRUE(another.GlSetup(kViewport));
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), withLive);
    another.GlRelease();
    live.GlRelease();
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), empty);
}

}  // namespace
