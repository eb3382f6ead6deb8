// The main pass's own GL objects and the steps around its draw: the destination choice (the
// scaled output target when the render scale is below 0.999), the lean variant of the effect
// program, the reveal fallback, and the blit of the scaled output into the host's framebuffer.
// The draw itself is FXBase's: it binds what the units wrote into the FrameContext.
#pragma once

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/render_target.h"
#include "framework/pipeline/shared_targets.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

struct MainPassView {
    SharedTargetSlot scaledOutput;
    bool copyReady, leanReady;
};

class MainPass {
public:
    // Sets ctx.destination and ctx.destinationSize; builds the copy program on first need.
    void ChooseDestination(FrameContext& ctx);
    // The framebuffer of an offscreen destination.
    unsigned int DestinationFramebuffer() const;

    // Studio 3D and the reveal are whole extra shading paths behind run-time tests; frames that
    // use neither draw with a variant compiled without them. The variant is built on first need
    // (`leanText` makes its fragment text only then) and, if it fails, never tried again until
    // GL release.
    template <typename LeanText>
    ffglex::ShaderProgram& Program(ffglex::ShaderProgram& full, bool lean, const char* vertex,
                                   LeanText&& leanText) {
        if (!lean || leanProgramFailed_) {
            return full;
        }
        if (!leanProgram_.IsReady()) {
            leanProgramFailed_ = !leanProgram_.Compile(vertex, leanText());
        }
        return leanProgram_.IsReady() ? leanProgram_ : full;
    }

    // The reveal field the main pass binds. When the reveal is wanted but its program or
    // targets are out, the wrapper still blends: a white field makes it show the effect
    // unchanged rather than hide it.
    unsigned int RevealTexture(const FrameContext& ctx);

    // Brings the scaled output into the host framebuffer at the host viewport.
    void Blit(const FrameContext& ctx, const ffglex::ScreenQuad& quad);
    void Release();

    MainPassView View() const;

private:
    ffglex::ShaderProgram copyProgram_;
    bool copyProgramFailed_ = false;
    ffglex::ShaderProgram leanProgram_;
    bool leanProgramFailed_ = false;
    RenderTarget revealFallback_;  // 1 x 1 white: "everything moves" when the reveal is out
    SharedTargetSlot scaledSlot_;
    SharedTargetSlot effectSlot_;
};

}  // namespace orv
