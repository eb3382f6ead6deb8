// The pass timer, switched on by FX_PASS_TIMES when the library loads: through plugMain only,
// with the variable set before this binary loads the plugin. Every thirty frames one line of
// average GPU milliseconds per timing slot goes to standard error. Instances in other GL
// contexts are timed too, each context with query names of its own, and leave neither a GL
// error nor a changed context behind, also after a context is gone.
#include "boundary_probes.h"
#include "fxhost/gl_context.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/plugin_library.h"
#include "support/environment.h"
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
        orv::test::SetVariable("FX_PASS_TIMES", orv::test::kSetValue);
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

// Live query names of the current context (a fresh context hands them out from 1).
int LiveQueries() {
    int live = 0;
    for (GLuint name = 1; name <= 256; ++name) {
        live += glIsQuery(name) ? 1 : 0;
    }
    return live;
}

// Renders `frames` frames of a fresh instance in a new context, which is then destroyed;
// returns what went to standard error and the context's handle. The plugin's pass timer is
// the only maker of queries there: it holds eight while the instance lives and none after.
std::string RenderInNewContext(fxhost::PluginLibrary& library, int frames, void** handle) {
    std::string error;
    std::string text;
    {
        auto context = fxhost::GlContext::Create(&error);
        EXPECT_NE(context, nullptr) << error;
        if (!context) return text;
        EXPECT_TRUE(context->MakeCurrent(&error)) << error;
        *handle = context->NativeHandle();
        fxhost::SetContractDefaults();
        orv::test::HostFrame host;
        EXPECT_TRUE(host.Create(480, 16, 480, 16, &error)) << error;
        FFInstanceID instance = library.Instantiate({0, 0, 480, 16});
        EXPECT_NE(instance, nullptr);
        if (instance) {
            host.output.BindAsHostTarget();
            const fxhost::GlStateSnapshot before = fxhost::Capture();
            orv::test::OutputCapture capture(stderr);
            for (int i = 0; i < frames; ++i) {
                EXPECT_EQ(library.ProcessOpenGL(instance, host.Inputs(), host.output.Fbo()),
                          ffgl::kSuccess);
            }
            text = capture.Finish();
            EXPECT_EQ(fxhost::Diff(before, fxhost::Capture()), "");
            EXPECT_EQ(fxhost::TakeGlErrors(), "");
            EXPECT_EQ(LiveQueries(), 8);
            EXPECT_EQ(library.Deinstantiate(instance), ffgl::kSuccess);
            EXPECT_EQ(LiveQueries(), 0);
            EXPECT_EQ(fxhost::TakeGlErrors(), "");
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        host.Release();
    }
    return text;
}

TEST_F(PassTimer, EveryContextIsTimedWithQueriesOfItsOwn) {
    // The shared context has made its query names; a second context has none of them.
    RenderFrames(1);
    void* handle = nullptr;
    const std::string text = RenderInNewContext(library_, 30, &handle);
    std::string error;
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;
    // Any 30 frames in a row hold exactly one multiple of 30 of the process's frame count.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, std::regex(kLinePattern))) << text;
    EXPECT_GT(std::stod(match[6]), 0.0) << "main";
    // And the shared context is still timed with its own names, without an error.
    RenderFrames(30);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
}

TEST_F(PassTimer, AContextGivesItsQueriesBackWithItsLastInstance) {
    // A host closes a window (its instances released, then its context destroyed) and opens
    // another, which may get the old context's handle back. The timer gives a context's names
    // back when an instance of it is released (RenderInNewContext checks that none is left),
    // so nothing of the old context can be handed to the new one.
    void* first = nullptr;
    void* second = nullptr;
    RenderInNewContext(library_, 2, &first);
    RenderInNewContext(library_, 2, &second);
    std::string error;
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;
    // The shared context's own names went with the instances released there, and come again.
    RenderFrames(2);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
}

}  // namespace
