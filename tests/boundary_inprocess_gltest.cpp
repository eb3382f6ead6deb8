// The host boundary from inside the process: the plugin's code linked into the test and driven
// through orv::Dispatch (plugMain without the export), so that state a host cannot see is
// checked directly: the GL loader's run count, the program cache's reference counts, the
// kit's beat values and frame clock, and display texts of values no host call can store.
//
// This binary runs with the host-driven clock: FX_DEMO_CLOCK is set (empty, which counts as
// set) before anything in the process can read it.
//
// Sections: environment and helpers; GL loader; program cache; beat info and clock; display
// text.
#include "host/ffgl_mixed.h"
#include "boundary_probes.h"
#include "fxhost/gl_context.h"
#include "fxhost/gl_api.h"
#include "host/dispatcher.h"
#include "host/gl_loader.h"
#include "host/platform/platform.h"
#include "host/plugin.h"
#include "host/program_cache.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// ---- Environment and helpers ------------------------------------------------------------------

// Before main, so before any frame of any test.
const bool kDemoClockSet = setenv("FX_DEMO_CLOCK", "", 1) == 0;

FFMixed Mixed(FFUInt32 value) {
    return ffgl::MixedValue(value);
}

FFMixed Mixed(void* pointer) {
    return ffgl::MixedPointer(pointer);
}

constexpr FFGLViewportStruct kViewport = {0, 0, 96, 24};

class InProcess : public orv::test::GlTest {
protected:
    FFInstanceID Instantiate(FFGLViewportStruct viewport = kViewport) {
        const FFMixed answer = orv::Dispatch(ffgl::kInstantiateGL, Mixed(&viewport), nullptr);
        return answer.UIntValue == ffgl::kFailure ? nullptr : answer.PointerValue;
    }
    FFUInt32 Deinstantiate(FFInstanceID instance) {
        return orv::Dispatch(ffgl::kDeinstantiateGL, Mixed(0u), instance).UIntValue;
    }
    FFUInt32 SetTime(FFInstanceID instance, double seconds) {
        return orv::Dispatch(ffgl::kSetTime, Mixed(&seconds), instance).UIntValue;
    }
    FFUInt32 Process(FFInstanceID instance, const orv::test::HostFrame& frame) {
        frame.output.BindAsHostTarget();
        FFGLTextureStruct texture = frame.input.Record();
        FFGLTextureStruct* textures[] = {&texture};
        ProcessOpenGLStruct record{1, textures, frame.output.Fbo()};
        const FFUInt32 result =
            orv::Dispatch(ffgl::kProcessOpenGL, Mixed(&record), instance).UIntValue;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return result;
    }
    static CFFGLPlugin* AsPlugin(FFInstanceID instance) {
        return static_cast<CFFGLPlugin*>(instance);
    }
};

// ---- GL loader --------------------------------------------------------------------------------

TEST_F(InProcess, GlLoaderRunsOnceHoweverManyInstancesAreMade) {
    for (int i = 0; i < 3; ++i) {
        FFInstanceID instance = Instantiate();
        ASSERT_NE(instance, nullptr) << "instantiation " << i;
        EXPECT_EQ(orv::GLLoaderRunCount(), 1) << "after instantiation " << i;
        EXPECT_EQ(Deinstantiate(instance), ffgl::kSuccess);
    }
    // A failed instantiation does not run it again either.
    EXPECT_EQ(orv::Dispatch(ffgl::kInstantiateGL, Mixed(static_cast<void*>(nullptr)), nullptr)
                  .UIntValue,
              ffgl::kFailure);
    EXPECT_EQ(orv::GLLoaderRunCount(), 1);
}

// ---- Program cache ----------------------------------------------------------------------------

TEST_F(InProcess, ProgramCacheCountsReferencesPerContext) {
    void* context = orv::platform::CurrentGLContext();
    ASSERT_NE(context, nullptr);
    const std::size_t baseEntries = ffglex::ProgramCache::EntryCount();
    const orv::test::GlObjects start = orv::test::ProbeGlObjects();

    FFInstanceID first = Instantiate();
    ASSERT_NE(first, nullptr);
    const std::vector<GLuint> programs =
        orv::test::Added(start.programs, orv::test::ProbeGlObjects().programs);
    ASSERT_FALSE(programs.empty());
    // One entry per program: every program of the instance goes through the cache.
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), baseEntries + programs.size());
    for (GLuint program : programs) {
        EXPECT_EQ(ffglex::ProgramCache::References(program, context), 1) << program;
    }

    FFInstanceID second = Instantiate();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), baseEntries + programs.size());
    for (GLuint program : programs) {
        EXPECT_EQ(ffglex::ProgramCache::References(program, context), 2) << program;
    }

    // Another context: its own entries, none of ours touched.
    std::string error;
    auto other = fxhost::GlContext::Create(&error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_TRUE(other->MakeCurrent(&error)) << error;
    void* otherContext = orv::platform::CurrentGLContext();
    EXPECT_NE(otherContext, context);
    FFInstanceID there = Instantiate();
    EXPECT_NE(there, nullptr);
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), baseEntries + 2 * programs.size());
    for (GLuint program : programs) {
        EXPECT_EQ(ffglex::ProgramCache::References(program, context), 2) << program;
    }
    if (there) {
        EXPECT_EQ(Deinstantiate(there), ffgl::kSuccess);
    }
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), baseEntries + programs.size());
    other.reset();
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;

    EXPECT_EQ(Deinstantiate(first), ffgl::kSuccess);
    for (GLuint program : programs) {
        EXPECT_EQ(ffglex::ProgramCache::References(program, context), 1) << program;
        EXPECT_TRUE(glIsProgram(program)) << program;
    }
    EXPECT_EQ(Deinstantiate(second), ffgl::kSuccess);
    EXPECT_EQ(ffglex::ProgramCache::EntryCount(), baseEntries);
    for (GLuint program : programs) {
        EXPECT_EQ(ffglex::ProgramCache::References(program, context), 0) << program;
        EXPECT_FALSE(glIsProgram(program)) << program;
    }
}

// ---- Beat info and clock ----------------------------------------------------------------------

TEST_F(InProcess, BeatInfoDefaultsAndTheHostDrivenClock) {
    ASSERT_TRUE(kDemoClockSet);
    ASSERT_TRUE(orv::DemoClockEnabled()) << "FX_DEMO_CLOCK was set before the first frame";
    std::string error;
    orv::test::HostFrame frame;
    ASSERT_TRUE(frame.Create(96, 24, 96, 24, &error)) << error;
    FFInstanceID instance = Instantiate();
    ASSERT_NE(instance, nullptr);
    CFFGLPlugin* plugin = AsPlugin(instance);
    auto* kit = dynamic_cast<ffglqs::Plugin*>(plugin);
    ASSERT_NE(kit, nullptr);

    // Without any beat information.
    EXPECT_EQ(plugin->GetBpm(), 120.0f);
    EXPECT_EQ(plugin->GetPhase(), 0.0f);

    ASSERT_EQ(SetTime(instance, 5000.0), ffgl::kSuccess);
    ASSERT_EQ(Process(instance, frame), ffgl::kSuccess);
    // 904 = 5000 mod 4096; the first step from 0 is clamped to 0.25. All exact in float.
    EXPECT_EQ(kit->GetClock().time, 904.0f);
    EXPECT_EQ(kit->GetClock().deltaTime, 0.25f);
    EXPECT_EQ(kit->GetClock().frame, 1);
    EXPECT_EQ(plugin->GetBpm(), 120.0f);
    EXPECT_EQ(plugin->GetPhase(), 0.0f);

    ASSERT_EQ(SetTime(instance, 4999.0), ffgl::kSuccess);
    ASSERT_EQ(Process(instance, frame), ffgl::kSuccess);
    EXPECT_EQ(kit->GetClock().time, 903.0f);
    EXPECT_EQ(kit->GetClock().deltaTime, 0.0f);
    EXPECT_EQ(kit->GetClock().frame, 2);

    SetBeatinfoStruct beat{140.0f, 0.5f};
    EXPECT_EQ(orv::Dispatch(ffgl::kSetBeatInfo, Mixed(&beat), instance).UIntValue,
              ffgl::kSuccess);
    EXPECT_EQ(plugin->GetBpm(), 140.0f);
    EXPECT_EQ(plugin->GetPhase(), 0.5f);

    EXPECT_EQ(Deinstantiate(instance), ffgl::kSuccess);
    frame.Release();
}

// ---- Display text -----------------------------------------------------------------------------

TEST_F(InProcess, DisplayTextOfNonFiniteValuesFitsItsBuffer) {
    FFInstanceID instance = Instantiate();
    ASSERT_NE(instance, nullptr);
    ffglqs::Param* amount = AsPlugin(instance)->GetParam(0);
    ASSERT_NE(amount, nullptr);
    struct Case {
        float value;
        const char* text;
        const char* alternative;  // the sign of a NaN is the C library's choice
    };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "nan", "-nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "-nan", "nan"},
        {std::numeric_limits<float>::infinity(), "inf", "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf", "-inf"},
        {1e30f, "1e+30", "1e+30"},
        {-1e30f, "-1e+30", "-1e+30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The host's set call refuses these; store them behind its back, as a corrupted value
        // would be.
        amount->SetValue(c.value);
        const FFMixed answer = orv::Dispatch(ffgl::kGetParameterDisplay, Mixed(0u), instance);
        ASSERT_NE(answer.PointerValue, nullptr);
        const char* text = static_cast<const char*>(answer.PointerValue);
        EXPECT_LT(strnlen(text, 64), 16u);
        EXPECT_TRUE(std::strcmp(text, c.text) == 0 || std::strcmp(text, c.alternative) == 0)
            << text;
    }
    amount->SetValue(0.5f);
    EXPECT_EQ(Deinstantiate(instance), ffgl::kSuccess);
}

}  // namespace
