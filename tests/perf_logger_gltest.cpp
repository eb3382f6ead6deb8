// The perf logger inside the frame, in-process so the test can give the process's decision a
// fake clock and file system while the GPU timestamps are real: the line's size, scale and
// GPU columns come from real frames, the frames leave the host's state and no GL error
// behind, and GL release deletes the query names.
#include "framework/diagnostics/perf_decision.h"
#include "framework/fx_base.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/fake_perf_system.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"
#include "support/pipeline_images.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// What the perf logger of an instance holds.
orv::PerfLoggerView LoggerOf(FFInstanceID instance) {
    return FXBaseProbe(*orv::test::EffectOf(instance)).PerfLogger();
}

class PerfLoggerFrames : public orv::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        system_.variableSet = true;
        system_.folders = {"docs/OrvFX/"};
        system_.existingFolders = {"docs/OrvFX/"};
        orv::ProcessPerfDecision() = orv::PerfDecision(system_);
        std::string error;
        ASSERT_TRUE(input_.Upload(orv::test::MakeTestPicture(480, 16), 0, 0, {0, 0, 0, 0},
                                  &error))
            << error;
        ASSERT_TRUE(output_.Create(480, 16, fxhost::ColorFormat::kRGBA8, &error)) << error;
        instance_ = orv::test::Instantiate({0, 0, 480, 16});
        ASSERT_NE(instance_, nullptr);
    }
    void TearDown() override {
        if (instance_) {
            EXPECT_EQ(orv::test::Deinstantiate(instance_), ffgl::kSuccess);
        }
        input_.Release();
        output_.Release();
        orv::ProcessPerfDecision() = orv::PerfDecision(orv::ProcessPerfSystem());
        GlTest::TearDown();
    }

    // Frames `step` seconds apart on the fake clock, until `seconds` have passed. Each is a
    // host's whole frame: the host takes the picture (here: reads it back) before the next
    // one, so the GPU has finished the frame's work. Back-to-back draws with nothing between
    // them are no host's frames, and a driver may then hold every timestamp back.
    void Render(double seconds, double step = 0.25) {
        const double until = system_.now + seconds;
        while (system_.now < until) {
            output_.BindAsHostTarget();
            ASSERT_EQ(orv::test::Process(instance_, &input_.Record(), output_.Fbo()),
                      ffgl::kSuccess);
            ASSERT_EQ(output_.ReadRGBA8().width, 480);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            system_.now += step;
        }
    }

    orv::test::FakePerfSystem system_;
    fxhost::HostTexture input_;
    fxhost::OutputFramebuffer output_;
    FFInstanceID instance_ = nullptr;
};

TEST_F(PerfLoggerFrames, WritesTheFrameSizeScaleAndRealGpuTimes) {
    struct Case {
        const char* scaleLabel;
        float value;  // Render_Scale option index
        const char* column;
    };
    for (const Case& c : {Case{"Full", 1.0f, "100"}, Case{"50%", 3.0f, " 50"}}) {
        system_.written.clear();
        ASSERT_EQ(orv::test::SetParam(instance_, "Render_Scale", c.value), ffgl::kSuccess);
        Render(5.25);
        const std::string log = system_.written["docs/OrvFX/perf.log"];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            log, m,
            std::regex(R"(.{19}  Orvi Tidewash     ( *\d+)x(\d+ *) scale (...)%  ( *[\d.]+) fps  )"
                       R"(gpu ( *-?[\d.]+) ms \(max ( *[\d.]+)\)  cpu ( *[\d.]+) ms .*\n)")))
            << c.scaleLabel << ": " << log;
        EXPECT_EQ(m[1], "  480") << c.scaleLabel;
        EXPECT_EQ(m[2], "16   ") << c.scaleLabel;
        EXPECT_EQ(m[3], c.column) << c.scaleLabel;
        // Real timestamps: the frames were read back from the GPU and took some time there.
        const double gpuAverage = std::stod(m[5]);
        EXPECT_GT(gpuAverage, 0.0) << c.scaleLabel;
        EXPECT_GE(std::stod(m[6]), gpuAverage) << c.scaleLabel;
    }
}

TEST_F(PerfLoggerFrames, LoggedFramesLeaveTheHostStateAlone) {
    Render(0.5);  // queries made, pairs in flight
    fxhost::SetContractDefaults();
    output_.BindAsHostTarget();
    const fxhost::GlStateSnapshot before = fxhost::Capture();
    ASSERT_EQ(orv::test::Process(instance_, &input_.Record(), output_.Fbo()), ffgl::kSuccess);
    EXPECT_EQ(fxhost::Diff(before, fxhost::Capture()), "");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_TRUE(LoggerOf(instance_).queriesMade);
}

TEST_F(PerfLoggerFrames, GlReleaseDeletesTheQueryNames) {
    Render(1.0);
    const orv::PerfLoggerView view = LoggerOf(instance_);
    ASSERT_TRUE(view.queriesMade);
    for (unsigned int name : view.queries) {
        EXPECT_TRUE(glIsQuery(name)) << name;
    }
    ASSERT_EQ(orv::test::Deinstantiate(instance_), ffgl::kSuccess);
    instance_ = nullptr;
    for (unsigned int name : view.queries) {
        EXPECT_FALSE(glIsQuery(name)) << name;
    }
}

TEST_F(PerfLoggerFrames, SwitchedOffMakesNoQuery) {
    system_.variableSet = false;
    Render(4.0);
    EXPECT_FALSE(LoggerOf(instance_).perfOn);
    EXPECT_FALSE(LoggerOf(instance_).queriesMade);
    EXPECT_EQ(system_.appendCalls, 0);
}

}  // namespace
