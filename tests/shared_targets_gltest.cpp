// The full-size intermediate targets shared per GL context and size: instances at one size hold
// one scaled output target with a reference each; the last release deletes it and empties the
// registry; a size change moves an instance to a record of the new size; instances in
// different contexts never share. In-process through orv::Dispatch, to see the slots.
//
// Large viewports are drawn into a small host framebuffer: the internal render size follows
// the host viewport, and GL clips the blit to the framebuffer, so only the main pass into the
// shared target costs its full size on llvmpipe.
#include "framework/fx_base.h"
#include "framework/pipeline/shared_targets.h"
#include "fxhost/gl_context.h"
#include "fxhost/framebuffer.h"
#include "fxhost/gl_api.h"
#include "fxhost/gl_state.h"
#include "fxhost/textures.h"
#include "support/fx_probe.h"
#include "support/gl_test_env.h"
#include "support/inprocess_host.h"
#include "support/pipeline_images.h"

#include <GL/glew.h>

#include <memory>
#include <string>

namespace {

using orv::SharedTarget;
using orv::test::EffectOf;

// Option values of Render_Scale.
constexpr float kFull = 1.0f;
constexpr float k75 = 2.0f;
constexpr float k50 = 3.0f;

class SharedTargets : public orv::test::GlTest {
protected:
    void SetUp() override {
        orv::test::GlTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(input_.Upload(orv::test::MakeTestPicture(256, 64), 0, 0, {0, 0, 0, 0}, &error))
            << error;
        ASSERT_TRUE(output_.Create(64, 64, fxhost::ColorFormat::kRGBA8, &error)) << error;
        ASSERT_EQ(orv::SharedTargetCount(), 0u) << "a record left over from an earlier test";
    }
    void TearDown() override {
        input_.Release();
        output_.Release();
        orv::test::GlTest::TearDown();
    }

    FFInstanceID Create(int width, int height, float renderScale) {
        FFInstanceID instance = orv::test::Instantiate(
            {0, 0, static_cast<FFGLuint>(width), static_cast<FFGLuint>(height)});
        EXPECT_NE(instance, nullptr);
        if (instance) {
            EXPECT_EQ(orv::test::SetParam(instance, "Render_Scale", renderScale), ffgl::kSuccess);
        }
        return instance;
    }

    // One frame with a host viewport of width x height over the small host framebuffer.
    void Frame(FFInstanceID instance, int width, int height) {
        output_.BindAsHostTarget();
        glViewport(0, 0, width, height);
        EXPECT_EQ(orv::test::Process(instance, &input_.Record(), output_.Fbo()), ffgl::kSuccess);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        fxhost::SetContractDefaults();
    }

    static const SharedTarget* Slot(FFInstanceID instance) {
        return FXBaseProbe(*EffectOf(instance)).ScaledOutputSlot().record;
    }

    fxhost::HostTexture input_;
    fxhost::OutputFramebuffer output_;
};

TEST_F(SharedTargets, TwoInstancesOfOneSizeHoldOneTargetUntilBothAreReleased) {
    FFInstanceID first = Create(2560, 1440, k75);
    FFInstanceID second = Create(2560, 1440, k75);
    ASSERT_TRUE(first && second);
    Frame(first, 2560, 1440);
    Frame(second, 2560, 1440);

    const SharedTarget* record = Slot(first);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Slot(second), record);
    EXPECT_EQ(record->references, 2);
    EXPECT_EQ(record->width, 1920);
    EXPECT_EQ(record->height, 1080);
    EXPECT_EQ(record->target.width(), 1920);
    EXPECT_EQ(record->target.height(), 1080);
    EXPECT_EQ(record->internalFormat, static_cast<unsigned>(GL_RGBA8));
    EXPECT_EQ(record->context, Context().NativeHandle());
    EXPECT_EQ(orv::SharedTargetCount(), 1u);
    const GLuint framebuffer = record->target.framebuffer();
    const GLuint texture = record->target.texture();
    EXPECT_TRUE(glIsFramebuffer(framebuffer));
    EXPECT_TRUE(glIsTexture(texture));

    // A frame of an instance that already holds the record takes no second reference.
    Frame(first, 2560, 1440);
    EXPECT_EQ(record->references, 2);

    EXPECT_EQ(orv::test::Deinstantiate(first), ffgl::kSuccess);
    EXPECT_EQ(Slot(second), record);
    EXPECT_EQ(record->references, 1);
    EXPECT_EQ(orv::SharedTargetCount(), 1u);
    EXPECT_TRUE(glIsFramebuffer(framebuffer)) << "released while another instance holds it";
    EXPECT_TRUE(glIsTexture(texture));

    EXPECT_EQ(orv::test::Deinstantiate(second), ffgl::kSuccess);
    EXPECT_EQ(orv::SharedTargetCount(), 0u);
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
}

TEST_F(SharedTargets, SizeChangeMovesAnInstanceToARecordOfTheNewSize) {
    // 1920 x 1080 at 75%: 1440 x 810. After a resize to 1280 x 720: 960 x 540.
    FFInstanceID first = Create(1920, 1080, k75);
    FFInstanceID second = Create(1920, 1080, k75);
    ASSERT_TRUE(first && second);
    Frame(first, 1920, 1080);
    Frame(second, 1920, 1080);
    const SharedTarget* large = Slot(first);
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(Slot(second), large);
    EXPECT_EQ(large->width, 1440);
    EXPECT_EQ(large->height, 810);
    const GLuint largeFramebuffer = large->target.framebuffer();

    // The first instance moves; the second still holds the old record alone.
    const FFGLViewportStruct smaller{0, 0, 1280, 720};
    ASSERT_EQ(orv::test::Resize(first, smaller), ffgl::kSuccess);
    Frame(first, 1280, 720);
    const SharedTarget* small = Slot(first);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, large);
    EXPECT_EQ(small->width, 960);
    EXPECT_EQ(small->height, 540);
    EXPECT_EQ(small->references, 1);
    EXPECT_EQ(Slot(second), large);
    EXPECT_EQ(large->references, 1);
    EXPECT_EQ(orv::SharedTargetCount(), 2u);
    EXPECT_EQ(FXBaseProbe(*EffectOf(first)).LastFrame().destinationSize, (orv::Size{960, 540}));

    // The second follows: it joins the existing record, and the old one goes.
    ASSERT_EQ(orv::test::Resize(second, smaller), ffgl::kSuccess);
    Frame(second, 1280, 720);
    EXPECT_EQ(Slot(second), small);
    EXPECT_EQ(small->references, 2);
    EXPECT_EQ(orv::SharedTargetCount(), 1u);
    EXPECT_FALSE(glIsFramebuffer(largeFramebuffer));

    EXPECT_EQ(orv::test::Deinstantiate(first), ffgl::kSuccess);
    EXPECT_EQ(orv::test::Deinstantiate(second), ffgl::kSuccess);
    EXPECT_EQ(orv::SharedTargetCount(), 0u);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
}

TEST_F(SharedTargets, FullScaleGivesTheTargetBack) {
    FFInstanceID instance = Create(320, 72, k75);
    ASSERT_NE(instance, nullptr);
    Frame(instance, 320, 72);
    const SharedTarget* record = Slot(instance);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 240);
    EXPECT_EQ(record->height, 54);
    const GLuint framebuffer = record->target.framebuffer();

    ASSERT_EQ(orv::test::SetParam(instance, "Render_Scale", kFull), ffgl::kSuccess);
    Frame(instance, 320, 72);
    EXPECT_EQ(Slot(instance), nullptr);
    EXPECT_EQ(orv::SharedTargetCount(), 0u);
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_EQ(FXBaseProbe(*EffectOf(instance)).LastFrame().destination,
              orv::Destination::HostFramebuffer);

    EXPECT_EQ(orv::test::Deinstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
}

TEST_F(SharedTargets, InstancesInDifferentContextsNeverShare) {
    FFInstanceID here = Create(320, 72, k50);
    ASSERT_NE(here, nullptr);
    Frame(here, 320, 72);
    const SharedTarget* hereRecord = Slot(here);
    ASSERT_NE(hereRecord, nullptr);

    // A second host window: its own context, its own textures and framebuffer.
    std::string error;
    std::unique_ptr<fxhost::GlContext> other = fxhost::GlContext::Create(&error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_TRUE(other->MakeCurrent(&error)) << error;
    fxhost::SetContractDefaults();
    fxhost::HostTexture otherInput;
    fxhost::OutputFramebuffer otherOutput;
    ASSERT_TRUE(otherInput.Upload(orv::test::MakeTestPicture(256, 64), 0, 0, {0, 0, 0, 0}, &error))
        << error;
    ASSERT_TRUE(otherOutput.Create(320, 72, fxhost::ColorFormat::kRGBA8, &error)) << error;
    FFInstanceID there = Create(320, 72, k50);
    ASSERT_NE(there, nullptr);
    otherOutput.BindAsHostTarget();
    EXPECT_EQ(orv::test::Process(there, &otherInput.Record(), otherOutput.Fbo()), ffgl::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    const SharedTarget* thereRecord = Slot(there);
    ASSERT_NE(thereRecord, nullptr);
    EXPECT_NE(thereRecord, hereRecord);
    EXPECT_EQ(thereRecord->context, other->NativeHandle());
    EXPECT_EQ(thereRecord->width, hereRecord->width);
    EXPECT_EQ(thereRecord->height, hereRecord->height);
    EXPECT_EQ(hereRecord->references, 1);
    EXPECT_EQ(thereRecord->references, 1);
    EXPECT_EQ(orv::SharedTargetCount(), 2u);

    // Each instance is released with its own context current, as its host would.
    EXPECT_EQ(orv::test::Deinstantiate(there), ffgl::kSuccess);
    otherInput.Release();
    otherOutput.Release();
    EXPECT_EQ(fxhost::TakeGlErrors(), "");
    ASSERT_TRUE(Context().MakeCurrent(&error)) << error;
    other.reset();
    EXPECT_EQ(orv::SharedTargetCount(), 1u);
    EXPECT_EQ(Slot(here), hereRecord);
    EXPECT_EQ(orv::test::Deinstantiate(here), ffgl::kSuccess);
    EXPECT_EQ(orv::SharedTargetCount(), 0u);
}

}  // namespace
