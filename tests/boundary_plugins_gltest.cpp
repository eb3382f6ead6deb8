// Stand-in plugins built from the same kit and framework as the real one, loaded at run time
// and driven through plugMain: a shader compile error at instantiate (in the effect's own
// program, and in a framework program built after others), and the clock and beat uniforms
// an effect program receives.
//
// Sections: fixture; compile errors; clock and beat uniforms.
#include "boundary_probes.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <cstdlib>
#include <string>

namespace {

using orv::test::GlObjects;
using orv::test::ProbeGlObjects;

// ---- Fixture ----------------------------------------------------------------------------------

class TestPlugins : public orv::test::GlTest {
protected:
    // Loads a stand-in plugin for the duration of the test.
    fxhost::PluginLibrary* Load(const char* path) {
        std::string error;
        if (!library_.Load(path, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return &library_;
    }
    void TearDown() override {
        if (library_.IsLoaded()) {
            library_.Deinitialise();
            library_.Unload();
        }
        orv::test::GlTest::TearDown();
    }

private:
    fxhost::PluginLibrary library_;
};

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

constexpr FFGLViewportStruct kViewport = {0, 0, 96, 24};

// ---- Compile errors ---------------------------------------------------------------------------

struct CompileErrorCase {
    const char* name;
    const char* path;
    const char* identifier;  // the undeclared name the compiler's log must mention
};

TEST_F(TestPlugins, CompileErrorFailsInstantiatePrintsTheLogAndLeavesNothingBehind) {
    const CompileErrorCase cases[] = {
        {"error in the effect program", BROKEN_MAIN_PLUGIN_PATH, "orvUndeclaredColour"},
        // The effect program and the mask, blur and motion programs link before the state
        // program fails: all of them, and the quad, must be given back.
        {"error in a framework program", BROKEN_STATE_PLUGIN_PATH, "orvUndeclaredState"},
    };
    for (const CompileErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        fxhost::PluginLibrary* plugin = Load(c.path);
        ASSERT_NE(plugin, nullptr);
        // Its own parameter and the standard ones without Studio_3D.
        ASSERT_EQ(plugin->NumParameters(), 1u + 14u) << "the stand-in did not set up";

        fxhost::SetContractDefaults();
        const fxhost::GlStateSnapshot state = fxhost::Capture();
        const GlObjects before = ProbeGlObjects();
        // Twice: a failed instantiate must not leave anything that changes the next attempt.
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            orv::test::StdoutCapture capture;
            ASSERT_TRUE(capture.Ok());
            FFInstanceID instance = plugin->Instantiate(kViewport);
            const std::string printed = capture.Finish();
            EXPECT_EQ(instance, nullptr);
            if (instance) {
                plugin->Deinstantiate(instance);
            }
            EXPECT_EQ(CountOf(printed, "Fragment Shader error: "), 1u) << printed;
            EXPECT_EQ(CountOf(printed, "Vertex Shader error: "), 0u) << printed;
            // The message is followed by the compiler's own log about our text.
            const std::size_t at = printed.find("Fragment Shader error: ");
            ASSERT_NE(at, std::string::npos);
            EXPECT_NE(printed.find(c.identifier, at), std::string::npos) << printed;

            EXPECT_EQ(orv::test::DescribeAdded(before, ProbeGlObjects()), "")
                << "left behind by the failed instantiate";
            EXPECT_EQ(fxhost::Diff(state, fxhost::Capture()), "");
            EXPECT_EQ(fxhost::TakeGlErrors(), "");
        }
        // Parameter queries still work after the failures.
        EXPECT_EQ(plugin->ParameterName(0).value_or("<null>"), "Amount");
        plugin->Deinitialise();
        plugin->Unload();
    }
}

// ---- Clock and beat uniforms ------------------------------------------------------------------

TEST_F(TestPlugins, HostDrivenClockAndBeatReachTheEffectProgram) {
    // Any value, the empty one included, switches the host-driven clock on. ctest starts this
    // binary with the empty value (Windows' C runtime cannot set one: putting "NAME=" removes
    // the variable); the stand-in reads it at its first frame.
    ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run through ctest: FX_DEMO_CLOCK unset";
    fxhost::PluginLibrary* plugin = Load(CLOCK_PROBE_PLUGIN_PATH);
    ASSERT_NE(plugin, nullptr);

    std::string error;
    orv::test::HostFrame frame;
    // A float target keeps the uniforms exactly, times of several hundred seconds included.
    ASSERT_TRUE(frame.Create(2, 1, 2, 1, &error, fxhost::ColorFormat::kRGBA32F)) << error;
    FFInstanceID instance = plugin->Instantiate({0, 0, 2, 1});
    ASSERT_NE(instance, nullptr);

    struct Step {
        const char* name;
        double hostTime;
        bool sendBeat;
        float bpm, phase;  // sent when sendBeat
        float time, deltaTime, frame, expectedBpm, expectedPhase;
    };
    // Every expected value is exact in float: no tolerance.
    const Step steps[] = {
        {"no beat info yet, 5000 s", 5000.0, false, 0, 0, 904.0f, 0.25f, 1, 120.0f, 0.0f},
        {"half a second on: clamped", 5000.5, false, 0, 0, 904.5f, 0.25f, 2, 120.0f, 0.0f},
        {"1/64 s on", 5000.515625, false, 0, 0, 904.515625f, 0.015625f, 3, 120.0f, 0.0f},
        {"backwards", 4999.0, true, 128.0f, 0.75f, 903.0f, 0.0f, 4, 128.0f, 0.75f},
        {"forward by 2 s", 5001.0, false, 0, 0, 905.0f, 0.25f, 5, 128.0f, 0.75f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.sendBeat) {
            ASSERT_EQ(plugin->SetBeatInfo(instance, step.bpm, step.phase), ffgl::kSuccess);
        }
        ASSERT_EQ(plugin->SetTime(instance, step.hostTime), ffgl::kSuccess);
        frame.output.BindAsHostTarget();
        ASSERT_EQ(plugin->ProcessOpenGL(instance, frame.Inputs(), frame.output.Fbo()),
                  ffgl::kSuccess);
        const fxhost::ImageRGBA32F out = frame.output.ReadRGBA32F();
        const float* clock = out.At(0, 0);
        const float* beat = out.At(1, 0);
        EXPECT_EQ(clock[0], step.time);
        EXPECT_EQ(clock[1], step.deltaTime);
        EXPECT_EQ(clock[2], step.frame);
        EXPECT_EQ(clock[3], step.expectedBpm);
        EXPECT_EQ(beat[0], step.expectedPhase);
        EXPECT_EQ(beat[1], 2.0f);  // resolution: the instance's viewport
        EXPECT_EQ(beat[2], 1.0f);
    }
    EXPECT_EQ(plugin->Deinstantiate(instance), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    frame.Release();
}

}  // namespace
