// The main pass's own GL objects and the steps around its draw: the destination choice (the
// debris's effect target, or the scaled output target when the render scale is below 0.999), the lean variant of the effect
// program, the reveal fallback, and the blit of the scaled output into the host's framebuffer.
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
    // taken still costs its full price on a software renderer. The lean variant with the
    // relighting is then built on the first lean frame that relights (`relit`, its text from
    // `relitText()`), a one-off compile in that frame; until it exists, and after it failed
    // (it is not tried again until GL release), such frames draw with the full program.
    void BuildLean(ProgramBuilder& build, const char* vertex, const std::string& leanText,
                   bool flat);
    template <typename RelitText>
    ffglex::ShaderProgram& Program(ffglex::ShaderProgram& full, bool lean, bool relit,
                                   const char* vertex, RelitText&& relitText) {
        if (!lean || !leanProgram_.IsReady()) {
            return full;
        }
        if (!leanIsFlat_ || !relit) {
            return leanProgram_;
        }
        if (!relitLeanProgram_.IsReady() && !relitLeanFailed_) {
            relitLeanFailed_ = !relitLeanProgram_.Compile(vertex, relitText());
        }
        return relitLeanProgram_.IsReady() ? relitLeanProgram_ : full;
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
    bool leanIsFlat_ = false;              // compiled without the relighting
    ffglex::ShaderProgram relitLeanProgram_;  // built on first need when leanIsFlat_
    bool relitLeanFailed_ = false;
    RenderTarget revealFallback_;  // 1 x 1 white: "everything moves" when the reveal is out
    SharedTargetSlot scaledSlot_;
};

}  // namespace orv
