// Every program the plugin draws with carries its GL object label where the context offers
// labels, and every debris program's label begins with the prefix by which the bench tells the
// debris apart. Frames with the debris, the motion reveal and a scaled output build between
// them every program a frame can draw; the labels are then read back from GL for every program
// alive in the context.
//
// In-process through orv::Dispatch.
#include "fxhost/framebuffer.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "host/gl_labels.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using fxhost::ImageRGBA8;

constexpr int kW = 384;
constexpr int kH = 24;

// A keyed disc over a transparent background, moving with `frame`, so the mask has an outline
// (debris spawns) and the motion field sees change.
ImageRGBA8 Disc(int frame) {
    ImageRGBA8 img(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float dx = static_cast<float>(x) - 150.0f - 6.0f * static_cast<float>(frame);
            const float dy = static_cast<float>(y) - 12.0f;
            const float a = std::fmin(std::fmax(10.0f - std::sqrt(dx * dx + dy * dy), 0.0f), 1.0f);
            std::uint8_t* p = img.At(x, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(a * 200.0f));
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
        }
    }
    return img;
}

class ProgramLabels : public orv::test::GlTest {};

// Program name -> label of every program alive in the current context.
std::map<GLuint, std::string> LiveProgramLabels() {
    std::map<GLuint, std::string> labels;
    for (GLuint id = 1; id < 4096; ++id) {
        if (glIsProgram(id) != GL_TRUE) continue;
        GLchar label[256] = {};
        GLsizei length = 0;
        glGetObjectLabel(GL_PROGRAM, id, sizeof label, &length, label);
        labels[id] = std::string(label, static_cast<std::size_t>(length));
    }
    return labels;
}

TEST_F(ProgramLabels, EveryProgramAFrameDrawsIsLabelledAndTheDebrisOnesByTheirPrefix) {
    if (!(GLEW_KHR_debug || GLEW_VERSION_4_3) || glGetObjectLabel == nullptr) {
        GTEST_SKIP() << "the context offers no object labels";
    }
    std::string error;
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kW, kH, fxhost::ColorFormat::kRGBA8, &error)) << error;
    const std::vector<std::vector<std::pair<const char*, float>>> settings = {
        {{"Scope", 1.0f}, {"Material", 9.0f}, {"Debris", 0.9f}},
        {{"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}, {"Studio_3D", 0.5f}, {"Mix", 0.5f}},
    };
    std::vector<FFInstanceID> instances;
    for (const auto& params : settings) {
        FFInstanceID instance = orv::test::Instantiate({0, 0, kW, kH});
        ASSERT_NE(instance, nullptr);
        instances.push_back(instance);
        for (const auto& p : params) {
            EXPECT_EQ(orv::test::SetParam(instance, p.first, p.second), ffgl::kSuccess) << p.first;
        }
        for (int i = 0; i < 4; ++i) {
            input.Release();
            ASSERT_TRUE(input.Upload(Disc(i), 0, 0, {0, 0, 0, 0}, &error)) << error;
            output.BindAsHostTarget();
            EXPECT_EQ(orv::test::SetTime(instance, i / 15.0), ffgl::kSuccess);
            EXPECT_EQ(orv::test::Process(instance, &input.Record(), output.Fbo()),
                      ffgl::kSuccess);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            fxhost::SetContractDefaults();
        }
    }

    const std::map<GLuint, std::string> labels = LiveProgramLabels();
    std::set<std::string> seen;
    for (const auto& [id, label] : labels) {
        EXPECT_FALSE(label.empty()) << "program " << id << " has no label";
        seen.insert(label);
        if (label.find("debris") != std::string::npos) {
            EXPECT_EQ(label.rfind(orv::kDebrisLabelPrefix, 0), 0u) << label;
        }
    }
    for (const char* expected :
         {"main pass", "main pass (lean variant)", "scaled output", "input stabilisation",
          "motion reveal", "mask field", "mask blur", "mask field stabilisation", "motion field",
          "flow gradients", "physics edge", "physics interior", "inertia field", "debris simulation",
          "debris atlas", "debris bins", "debris plain blocks", "debris render"}) {
        EXPECT_EQ(seen.count(expected), 1u) << expected;
    }

    for (FFInstanceID instance : instances) {
        EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    }
    input.Release();
    output.Release();
}

}  // namespace
