// The README's recipe for a new effect, checked: tests/plugins/recipe/ holds the two files the
// recipe writes (invert.cpp, invert.glsl), built with the one call the recipe adds to CMake
// (orv_add_effect_plugin). The test loads the module as a host would, sees the effect's own
// parameter ahead of the framework's, and renders its picture.
#include "fxhost/framebuffer.h"
#include "fxhost/textures.h"
#include "support/gl_test_env.h"
#include "support/pipeline_images.h"

#include <GL/glew.h>

#include <cstdlib>
#include <string>

namespace {

class EffectRecipe : public orv::test::GlTest {
protected:
    void TearDown() override {
        if (library_.IsLoaded()) {
            library_.Deinitialise();
            library_.Unload();
        }
        orv::test::GlTest::TearDown();
    }
    fxhost::PluginLibrary library_;
};

TEST_F(EffectRecipe, TheRecipesPluginLoadsAndInvertsThePicture) {
    std::string error;
    ASSERT_TRUE(library_.Load(RECIPE_PLUGIN_PATH, &error)) << error;
    ASSERT_EQ(library_.Initialise(), ffgl::kSuccess);
    // Its own Amount first, then the standard parameters without Studio_3D.
    ASSERT_EQ(library_.NumParameters(), 1u + 14u);
    EXPECT_EQ(library_.ParameterName(0).value_or(""), "Amount");
    EXPECT_EQ(library_.ParameterName(14).value_or(""), "Render_Scale");

    constexpr unsigned kWidth = 64, kHeight = 16;
    const fxhost::ImageRGBA8 picture = orv::test::MakeTestPicture(kWidth, kHeight);
    fxhost::HostTexture input;
    fxhost::OutputFramebuffer output;
    ASSERT_TRUE(input.Upload(picture, 0, 0, {0, 0, 0, 0}, &error)) << error;
    ASSERT_TRUE(output.Create(kWidth, kHeight, fxhost::ColorFormat::kRGBA8, &error)) << error;
    FFInstanceID instance = library_.Instantiate({0, 0, kWidth, kHeight});
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(library_.SetTime(instance, 1.0), ffgl::kSuccess);
    output.BindAsHostTarget();
    EXPECT_EQ(library_.ProcessOpenGL(instance, {input.Record()}, output.Fbo()), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const fxhost::ImageRGBA8 rendered = output.ReadRGBA8();
    EXPECT_EQ(library_.Deinstantiate(instance), ffgl::kSuccess);
    input.Release();
    output.Release();

    // Premultiplied inversion: alpha - colour. One code for the 8-bit round trip.
    int worst = 0;
    for (unsigned y = 0; y < kHeight; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            const std::uint8_t* in = picture.At(x, y);
            const std::uint8_t* out = rendered.At(x, y);
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::abs(out[c] - (in[3] - in[c])));
            }
            worst = std::max(worst, std::abs(out[3] - in[3]));
        }
    }
    EXPECT_LE(worst, 1);
}

}  // namespace
