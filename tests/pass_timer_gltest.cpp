// The pass timer, switched on by FX_PASS_TIMES when the library loads: through plugMain only,
// with the variable set before this binary loads the plugin. Every thirty frames one line of
// average GPU milliseconds per timing slot goes to standard error; an instance in a second GL
// context is not timed, and leaves neither a GL error nor a changed context behind.
#include "boundary_probes.h"
#include "fxhost/gl_context.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/plugin_library.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace {

const char kLinePattern[] =
    R"(passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) )"
    R"(state (\d+\.\d{3}) main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3})\n)";

class PassTimer : public orv::test::GlTest {
protected:
    static void SetUpTestSuite() {
        // Read by the library when it loads, which happens below, after this.
        setenv("FX_PASS_TIMES", "", 1);
        std::string error;
        ASSERT_TRUE(library_.Load(ORV_PLUGIN_PATH, &error)) << error;
        ASSERT_EQ(library_.Initialise(), ffgl::kSuccess);
    }

    // Renders `frames` frames of a fresh instance into a small wide output and returns what
    // the plugin wrote to standard error meanwhile.
    std::string RenderFrames(int frames) {
        orv::test::HostFrame host;
        std::string error;
        EXPECT_TRUE(host.Create(480, 16, 480, 16, &error)) << error;
        FFInstanceID instance = library_.Instantiate({0, 0, 480, 16});
        EXPECT_NE(instance, nullptr);
        orv::test::OutputCapture capture(stderr);
        EXPECT_TRUE(capture.Ok());
        for (int i = 0; instance && i < frames; ++i) {
            host.output.BindAsHostTarget();
            EXPECT_EQ(library_.SetTime(instance, i / 60.0), ffgl::kSuccess);
            EXPECT_EQ(library_.ProcessOpenGL(instance, host.Inputs(), host.output.Fbo()),
                      ffgl::kSuccess);
        }
        const std::string text = capture.Finish();
        if (instance) {
            EXPECT_EQ(library_.Deinstantiate(instance), ffgl::kSuccess);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        host.Release();
        return text;
    }

    static fxhost::PluginLibrary library_;
};

fxhost::PluginLibrary PassTimer::library_;

TEST_F(PassTimer, PrintsOneLineOfSlotAveragesEveryThirtyFrames) {
    // 29 frames: no line yet; the 30th frame of the process prints the first.
    EXPECT_EQ(RenderFrames(29), "");
    const std::string first = RenderFrames(1);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(first, match, std::regex(kLinePattern))) << first;
    // The field passes and the main pass do real work in every frame; the slots whose passes
    // this effect never runs measure next to nothing but are still printed.
    EXPECT_GT(std::stod(match[2]), 0.0) << "fields";
    EXPECT_GT(std::stod(match[6]), 0.0) << "main";

    // Sums restart after a line: exactly one more line after thirty more frames.
    const std::string next = RenderFrames(30);
    EXPECT_TRUE(std::regex_match(next, std::regex(kLinePattern))) << next;
}

TEST_F(PassTimer, AnInstanceInAnotherContextIsNotTimedAndLeavesTheContextAlone) {
    // The query names were made in the first context; they do not exist in a second one.
    EXPECT_EQ(RenderFrames(1).find("GL"), std::string::npos);
    std::string error;
    auto second = fxhost::GlContext::Create(&error);
    ASSERT_NE(second, nullptr) << error;
    ASSERT_TRUE(second->MakeCurrent(&error)) << error;
    fxhost::SetContractDefaults();
    {
        orv::test::HostFrame host;
        ASSERT_TRUE(host.Create(480, 16, 480, 16, &error)) << error;
        FFInstanceID instance = library_.Instantiate({0, 0, 480, 16});
        ASSERT_NE(instance, nullptr);
        host.output.BindAsHostTarget();
        const fxhost::GlStateSnapshot before = fxhost::Capture();
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(library_.ProcessOpenGL(instance, host.Inputs(), host.output.Fbo()),
                      ffgl::kSuccess);
        }
        EXPECT_EQ(fxhost::Diff(before, fxhost::Capture()), "");
        EXPECT_EQ(fxhost::TakeGlErrors(), "");
        EXPECT_EQ(library_.Deinstantiate(instance), ffgl::kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        host.Release();
    }
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;
}

}  // namespace
