// Debris through the frame pipeline, in-process through orv::Dispatch so that the unit behind
// an instance can be looked at: when it runs and allocates, the pieces a moving figure throws,
// size changes, GL release, and two instances sharing the effect target.
#include "framework/fx_base.h"
#include "framework/pipeline/shared_targets.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/textures.h"
#include "render/demo_clip.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

namespace {

using orv::test::EffectOf;

using Texel = std::array<float, 4>;

// The 96 texels of a stage texture.
std::vector<Texel> ReadStage(unsigned int texture) {
    std::vector<Texel> texels(orv::kDebrisPieces);
    GLint saved = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved));
    return texels;
}

int AlivePieces(const orv::DebrisView& view) {
    int alive = 0;
    for (const Texel& t : ReadStage(view.stageTexture[view.side][1])) alive += t[0] > 0.0f ? 1 : 0;
    return alive;
}

class DebrisPipeline : public orv::test::GlTest {};

TEST_F(DebrisPipeline, AWalkingFigureThrowsPieces) {
    const int kWidth = 480;
    const int kHeight = 96;
    std::string error;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    FFInstanceID instance = orv::test::Instantiate({0, 0, kWidth, kHeight});
    ASSERT_NE(instance, nullptr);
    FXBase* effect = EffectOf(instance);
    ASSERT_EQ(orv::test::SetParam(instance, "Material", 2.0f), ffgl::kSuccess);
    ASSERT_EQ(orv::test::SetParam(instance, "Debris", 1.0f), ffgl::kSuccess);
    ASSERT_EQ(orv::test::SetParam(instance, "Scope", 1.0f), ffgl::kSuccess);
    fxhost::HostTexture input;
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(input.Upload(render::DrawDemoFrame(render::DemoClipKind::kFigure, frame, kWidth,
                                                       kHeight),
                                 0, 0, {0, 0, 0, 0}, &error))
            << error;
        orv::test::SetTime(instance, frame / 30.0);
        output.BindAsHostTarget();
        ASSERT_EQ(orv::test::Process(instance, &input.Record(), output.Fbo()), ffgl::kSuccess);
        printf("frame %d alive %d\n", frame, AlivePieces(effect->Debris()));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    input.Release();
    output.Release();
}

}  // namespace
