#include "framework/pipeline/main_pass.h"

#include "embedded_shaders.h"
#include "host/gl.h"
#include "host/gl_guards.h"

namespace orv {

void MainPass::ChooseDestination(FrameContext& ctx, bool debrisReady) {
    ctx.destination = Destination::HostFramebuffer;
    ctx.destinationSize = {ctx.hostViewport[2], ctx.hostViewport[3]};
    if (debrisReady) {
        // The debris composes the effect and its pieces into the host framebuffer itself.
        ctx.destination = Destination::EffectTarget;
        ctx.destinationSize = ctx.internal.size;
    } else if (ctx.renderScale < 0.999f) {
        if (!copyProgram_.IsReady() && !copyProgramFailed_) {
            if (!copyProgram_.Compile(shaders::passes_fullscreen_vert, shaders::passes_copy_frag)) {
                copyProgramFailed_ = true;
            }
        }
        const Size size = ctx.internal.size;
        if (copyProgram_.IsReady() && AcquireSharedTarget(scaledSlot_, size.width, size.height)) {
            ctx.destination = Destination::ScaledOutput;
            ctx.destinationSize = size;
            return;
        }
    }
    // Not scaled this frame: a full-size intermediate held from an earlier setting would only
    // cost memory, so it goes back to the registry.
    ReleaseSharedTarget(scaledSlot_);
}

void MainPass::BuildLean(ProgramBuilder& build, const char* vertex, const std::string& leanText,
                         bool flat, bool sizeMatters) {
    leanIsFlat_ = flat;
    sizeMatters_ = sizeMatters;
    build.Assembled(lean_[0][0], vertex, leanText);
}

unsigned int MainPass::DestinationFramebuffer() const {
    return scaledSlot_.record->target.framebuffer();
}

unsigned int MainPass::RevealTexture(const FrameContext& ctx) {
    if (!ctx.revealOn || ctx.revealField != 0) {
        return ctx.revealField;
    }
    if (!revealFallback_.exists() && revealFallback_.create(1, 1, GL_RGBA8)) {
        ffglex::ScopedFramebufferBinding bind(revealFallback_.framebuffer());
        ffglex::ScopedViewport viewport(0, 0, 1, 1);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return TextureOf(revealFallback_);
}

void MainPass::Blit(const FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    const int* vp = ctx.hostViewport;
    ffglex::ScopedViewport viewport(vp[0], vp[1], vp[2], vp[3]);
    ffglex::ScopedProgramBindingResetToZero program(copyProgram_.GetGLID());
    ffglex::ScopedTextureUnitResetToZero unit(0);
    ffglex::Scoped2DTextureBindingResetToZero source(scaledSlot_.record->target.texture());
    copyProgram_.SetInt("src", 0);
    quad.Draw();
}

void MainPass::Release() {
    copyProgram_.release();
    for (int r = 0; r < 2; ++r) {
        for (int b = 0; b < 2; ++b) {
            lean_[r][b].release();
            leanFailed_[r][b] = false;
        }
    }
    revealFallback_.release();
    ReleaseSharedTarget(scaledSlot_);
    copyProgramFailed_ = false;
}

MainPassView MainPass::View() const {
    return {scaledSlot_,         copyProgram_.IsReady(), lean_[0][0].IsReady(),
            lean_[1][0].IsReady(), lean_[0][1].IsReady(), lean_[1][1].IsReady()};
}

}  // namespace orv
