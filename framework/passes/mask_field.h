// The mask field: where the person is, on the 480-wide field grid. A 2 x 2 supersampled mask
// pass, a separable small and large blur, and a temporal stabilisation of all four channels.
// (The shape shared by every unit is described in framework/passes/stabilisation.h.)
#pragma once

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/program_builder.h"
#include "framework/pipeline/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

struct MaskFieldView {
    unsigned int maskField;  // newest side, 0 when missing
    int warmField;
};

class MaskFieldUnit {
public:
    // GL setup builds the mask and blur programs early and the field stabilisation program
    // later, in the fixed order of the setup; hence two steps.
    bool BuildMaskPrograms(ProgramBuilder& build);
    bool BuildStabilisationProgram(ProgramBuilder& build);
    // For the field targets routine: whether this unit's field targets all exist, and
    // their re-creation at the field size (which restarts the warm-up).
    bool FieldTargetsExist() const;
    bool CreateFieldTargets(Size field);
    // Reads ctx.currentInput; writes ctx.maskField and ctx.inputLuma.
    void Run(FrameContext& ctx, const ffglex::ScreenQuad& quad);
    void Release();

    MaskFieldView View() const;

private:
    ffglex::ShaderProgram maskProgram_;
    ffglex::ShaderProgram blurProgram_;
    ffglex::ShaderProgram stabiliseProgram_;
    RenderTarget scratchA_;
    RenderTarget scratchB_;
    RenderTarget lumaTarget_;         // the mask pass's second output, R32F
    PairedFramebuffer maskOutput_;    // scratchA_ and lumaTarget_, drawn in one pass
    TargetPair maskPair_;
    int warmField_ = 2;
};

}  // namespace orv
