// The shared GL fixture itself: one context for the whole binary, a clean promised state at the
// start of every test whatever the test before left, and the plugin loaded on first request.
// This binary is built with the stand-in plugin as its plugin. The first two tests run in
// their definition order (gtest's default; do not shuffle this binary).
#include "fxhost/gl_state.h"
#include "support/fake_plugin.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

namespace {

class GlTestEnv : public orv::test::GlTest {};

void* gFirstContext = nullptr;

TEST_F(GlTestEnv, A_LeavesTheContextDirty) {
    gFirstContext = Context().NativeHandle();
    // Objects stay alive on purpose: deleting a bound object would unbind it and hide whether
    // the fixture resets anything.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    const fxhost::GlStateSnapshot state = fxhost::Capture();
    EXPECT_NE(fxhost::Diff(fxhost::ContractDefaultsLike(state), state), "");
}

TEST_F(GlTestEnv, B_StartsInThePromisedStateOnTheSameContext) {
    EXPECT_EQ(Context().NativeHandle(), gFirstContext);
    const fxhost::GlStateSnapshot state = fxhost::Capture();
    EXPECT_EQ(fxhost::Diff(fxhost::ContractDefaultsLike(state), state), "");
    EXPECT_EQ(state.drawFramebuffer, 0u);
    EXPECT_EQ(state.readFramebuffer, 0u);
}

TEST_F(GlTestEnv, PluginIsLoadedOnceAndShared) {
    fxhost::PluginLibrary* plugin = Plugin();
    ASSERT_NE(plugin, nullptr) << PluginError();
    EXPECT_EQ(Plugin(), plugin);
    std::string error;
    EXPECT_EQ(orv::test::SharedPlugin(&error), plugin);
    EXPECT_EQ(plugin->NumParameters(), fakeplugin::kParameterCount);
}

}  // namespace
