// The main pass's own GL objects and the steps around its draw: the destination choice (the
// debris's effect target, or the scaled output target when the render scale is below 0.999),
// the lean variants of the effect program, the reveal fallback, and the blit of the scaled
// output into the host's framebuffer.
// The draw itself is FXBase's: it binds what the units wrote into the FrameContext.
#pragma once

#include <string>

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/program_builder.h"
#include "framework/pipeline/render_target.h"
#include "framework/pipeline/shared_targets.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

struct MainPassView {
    SharedTargetSlot scaledOutput;
    bool copyReady, leanReady, relitLeanReady;
    bool bigLeanReady, bigRelitLeanReady;  // the lean variants for big outputs
};

class MainPass {
public:
    // Sets ctx.destination and ctx.destinationSize: the effect target at the internal render
    // size when the debris is ready for this frame (it holds that target), else the scaled
    // output or the host framebuffer. Builds the copy program on first need.
    void ChooseDestination(FrameContext& ctx, bool debrisReady);
    // The framebuffer of the scaled output destination.
    unsigned int DestinationFramebuffer() const;

    // Studio 3D and the reveal are whole extra shading paths behind run-time tests; frames that
    // use neither draw with a variant compiled without them. GL setup builds it with the other
    // programs, so no frame at the defaults stalls on a compile; if it fails, only the variant
    // is lost. For an effect that relights by a parameter, that variant is also compiled
    // without the relighting (`flat`), which a frame at the defaults skips too: a branch not
    // taken still costs its full price on a software renderer. For the same reason each lean
    // variant holds only the inertia path of its output size class (`sizeMatters`: the effect
    // uses the generic inertia, whose path changes for big outputs). GL setup builds the
    // variant of a default frame: flat when `flat`, for outputs that are not big. Any other
    // lean variant (relit, big, or both) is built on the first lean frame that needs it, its
    // text from `leanText(flat, big)`, a one-off compile in that frame; until it exists, and
    // after it failed (it is not tried again until GL release), such frames draw with the
    // full program.
    void BuildLean(ProgramBuilder& build, const char* vertex, const std::string& leanText,
                   bool flat, bool sizeMatters);
    template <typename LeanText>
    ffglex::ShaderProgram& Program(ffglex::ShaderProgram& full, bool lean, bool relit, bool big,
                                   const char* vertex, LeanText&& leanText) {
        if (!lean || !lean_[0][0].IsReady()) {
            return full;
        }
        const int r = leanIsFlat_ && relit ? 1 : 0;
        const int b = sizeMatters_ && big ? 1 : 0;
        ffglex::ShaderProgram& variant = lean_[r][b];
        if (!variant.IsReady() && !leanFailed_[r][b]) {
            leanFailed_[r][b] = !variant.Compile(vertex, leanText(leanIsFlat_ && r == 0, b == 1));
        }
        return variant.IsReady() ? variant : full;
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
    // Lean variants by [relit][big]; [0][0] is GL setup's, the others are built on first need.
    ffglex::ShaderProgram lean_[2][2];
    bool leanFailed_[2][2] = {};
    bool leanIsFlat_ = false;   // [0][*] compiled without the relighting
    bool sizeMatters_ = false;  // big outputs draw with the [*][1] variants
    RenderTarget revealFallback_;  // 1 x 1 white: "everything moves" when the reveal is out
    SharedTargetSlot scaledSlot_;
};

}  // namespace orv
