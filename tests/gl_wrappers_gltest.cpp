// The move-only GL wrappers (RenderTarget, ShaderProgram, ScreenQuad): a move hands the names
// over and leaves the source empty, a move into a live wrapper frees what it held, and a wrapper
// destroyed while it still holds names stops a test build. The uniform setters reach their own
// program whichever program is bound. In-process, GL names probed with glIs*.
#include "framework/pipeline/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "support/gl_test_env.h"

#include <GL/glew.h>

#include <utility>

namespace {

class GlWrappers : public orv::test::GlTest {};

const char kVertex[] = R"(#version 410 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";

// Two programs of different text, so the cache links two GL programs.
const char kFragmentA[] = R"(#version 410 core
uniform float gain;
uniform vec2 offset;
uniform vec4 tint;
uniform int unit;
out vec4 colour;
void main() { colour = tint * gain + vec4(offset, float(unit), 0.0); }
)";
const char kFragmentB[] = R"(#version 410 core
uniform float gain;
out vec4 colour;
void main() { colour = vec4(gain); }
)";

TEST_F(GlWrappers, MovingATargetLeavesTheSourceEmptyAndFreesTheDestinationsNames) {
    orv::RenderTarget first;
    orv::RenderTarget second;
    ASSERT_TRUE(first.create(8, 4, GL_RGBA8));
    ASSERT_TRUE(second.create(2, 2, GL_RGBA16F));
    const GLuint firstFbo = first.framebuffer(), firstTex = first.texture();
    const GLuint secondFbo = second.framebuffer(), secondTex = second.texture();

    orv::RenderTarget moved(std::move(first));
    EXPECT_FALSE(first.exists());
    EXPECT_EQ(first.texture(), 0u);
    EXPECT_EQ(first.width(), 0);
    EXPECT_EQ(moved.framebuffer(), firstFbo);
    EXPECT_EQ(moved.texture(), firstTex);
    EXPECT_EQ(moved.width(), 8);
    EXPECT_EQ(moved.height(), 4);

    // Into a live target: its own names go back to GL, the source's names come over.
    second = std::move(moved);
    EXPECT_FALSE(moved.exists());
    EXPECT_EQ(second.framebuffer(), firstFbo);
    EXPECT_EQ(second.format(), static_cast<unsigned>(GL_RGBA8));
    EXPECT_FALSE(glIsFramebuffer(secondFbo));
    EXPECT_FALSE(glIsTexture(secondTex));
    EXPECT_TRUE(glIsFramebuffer(firstFbo));

    // Releasing the source is harmless and frees nothing of the destination's.
    first.release();
    moved.release();
    EXPECT_TRUE(glIsTexture(firstTex));
    second.release();
    EXPECT_FALSE(glIsFramebuffer(firstFbo));
    EXPECT_FALSE(glIsTexture(firstTex));
}

// The quad keeps its names to itself; the live vertex arrays and buffers among the low names
// GL hands out show what a move frees.
int LiveQuadObjects() {
    int live = 0;
    for (GLuint name = 1; name <= 256; ++name) {
        live += glIsVertexArray(name) ? 1 : 0;
        live += glIsBuffer(name) ? 1 : 0;
    }
    return live;
}

TEST_F(GlWrappers, MovingAQuadLeavesTheSourceEmptyAndFreesTheDestinationsNames) {
    const int liveBefore = LiveQuadObjects();
    ffglex::ScreenQuad first;
    ffglex::ScreenQuad second;
    ASSERT_TRUE(first.Initialise());
    ASSERT_TRUE(second.Initialise());
    ASSERT_EQ(LiveQuadObjects(), liveBefore + 4);

    ffglex::ScreenQuad moved(std::move(first));
    EXPECT_FALSE(first.IsReady());
    EXPECT_TRUE(moved.IsReady());
    EXPECT_EQ(LiveQuadObjects(), liveBefore + 4);
    // Into a live quad: its vertex array and buffer go back to GL.
    second = std::move(moved);
    EXPECT_FALSE(moved.IsReady());
    EXPECT_TRUE(second.IsReady());
    EXPECT_EQ(LiveQuadObjects(), liveBefore + 2);
    first.release();
    moved.release();
    EXPECT_EQ(LiveQuadObjects(), liveBefore + 2);
    second.release();
    EXPECT_EQ(LiveQuadObjects(), liveBefore);
}

TEST_F(GlWrappers, MovingAProgramLeavesTheSourceEmptyAndGivesTheDestinationsReferenceBack) {
    ffglex::ShaderProgram first;
    ffglex::ShaderProgram second;
    ASSERT_TRUE(first.Compile(kVertex, kFragmentA));
    ASSERT_TRUE(second.Compile(kVertex, kFragmentB));
    const GLuint firstName = first.GetGLID();
    const GLuint secondName = second.GetGLID();
    ASSERT_NE(firstName, secondName);

    ffglex::ShaderProgram moved(std::move(first));
    EXPECT_FALSE(first.IsReady());
    EXPECT_EQ(moved.GetGLID(), firstName);

    // second held the only reference to its cache entry: the move gives it back and the
    // program is deleted.
    second = std::move(moved);
    EXPECT_FALSE(moved.IsReady());
    EXPECT_EQ(second.GetGLID(), firstName);
    EXPECT_FALSE(glIsProgram(secondName));
    // The moved program's cached uniform locations came along and still name its uniforms.
    second.Set("gain", 0.25f);
    GLfloat gain = 0.0f;
    glGetUniformfv(firstName, second.GetUniformLocation("gain"), &gain);
    EXPECT_EQ(gain, 0.25f);

    first.release();
    moved.release();
    EXPECT_TRUE(glIsProgram(firstName));
    second.release();
    EXPECT_FALSE(glIsProgram(firstName));
}

// Each setter reaches its own program with another program in use, and with none.
TEST_F(GlWrappers, UniformSettersActOnTheirProgramWhicheverProgramIsInUse) {
    ffglex::ShaderProgram target;
    ffglex::ShaderProgram other;
    ASSERT_TRUE(target.Compile(kVertex, kFragmentA));
    ASSERT_TRUE(other.Compile(kVertex, kFragmentB));
    const GLuint name = target.GetGLID();
    for (GLuint inUse : {0u, other.GetGLID()}) {
        SCOPED_TRACE(inUse == 0 ? "no program in use" : "another program in use");
        glUseProgram(inUse);
        const float base = inUse == 0 ? 1.0f : 2.0f;
        target.Set("gain", base);
        target.Set("offset", base + 0.5f, base + 0.25f);
        target.Set("tint", base, -base, 0.5f, 0.125f);
        target.SetInt("unit", static_cast<int>(base) + 6);
        // The program in use is untouched: its own "gain" keeps its initial 0.
        if (inUse != 0) {
            GLfloat otherGain = -1.0f;
            glGetUniformfv(inUse, other.GetUniformLocation("gain"), &otherGain);
            EXPECT_EQ(otherGain, 0.0f);
        }
        GLfloat gain = 0.0f, offset[2] = {}, tint[4] = {};
        GLint unit = 0;
        glGetUniformfv(name, target.GetUniformLocation("gain"), &gain);
        glGetUniformfv(name, target.GetUniformLocation("offset"), offset);
        glGetUniformfv(name, target.GetUniformLocation("tint"), tint);
        glGetUniformiv(name, target.GetUniformLocation("unit"), &unit);
        EXPECT_EQ(gain, base);
        EXPECT_EQ(offset[0], base + 0.5f);
        EXPECT_EQ(offset[1], base + 0.25f);
        EXPECT_EQ(tint[1], -base);
        EXPECT_EQ(tint[3], 0.125f);
        EXPECT_EQ(unit, static_cast<int>(base) + 6);
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), inUse);
    }
    glUseProgram(0);
    // A name the program lacks is ignored without a GL error.
    target.Set("noSuchUniform", 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    target.release();
    other.release();
}

#if ORV_CHECK_GL_RELEASE
// The child process of each death test destroys a wrapper that took the parent's names by a
// move; the parent still holds them and releases them afterwards.
TEST_F(GlWrappers, AWrapperDestroyedWithItsNamesStopsATestBuild) {
    ::testing::FLAGS_gtest_death_test_style = "fast";
    orv::RenderTarget target;
    ffglex::ScreenQuad quad;
    ffglex::ShaderProgram program;
    ASSERT_TRUE(target.create(2, 2, GL_RGBA8));
    ASSERT_TRUE(quad.Initialise());
    ASSERT_TRUE(program.Compile(kVertex, kFragmentB));
    EXPECT_DEATH({ orv::RenderTarget lost(std::move(target)); },
                 "RenderTarget destroyed while it still holds GL names");
    EXPECT_DEATH({ ffglex::ScreenQuad lost(std::move(quad)); },
                 "ScreenQuad destroyed while it still holds GL names");
    EXPECT_DEATH({ ffglex::ShaderProgram lost(std::move(program)); },
                 "ShaderProgram destroyed while it still holds GL names");
    target.release();
    quad.release();
    program.release();
    // Released or never made, a wrapper goes quietly.
    { orv::RenderTarget empty; }
    { ffglex::ShaderProgram empty; }
}
#endif

}  // namespace
