// The motion field: on the field grid, how much each place changed since the last frame, kept
// as a decaying trail. Only effects with the framework's motion parameters have it.
// (The shape shared by every unit is described in framework/passes/stabilisation.h.)
#pragma once

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/program_builder.h"
#include "framework/pipeline/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

struct MotionFieldView {
    unsigned int motionField;  // newest side, 0 when missing
    int warmMotion;
};

class MotionFieldUnit {
public:
    bool Build(ProgramBuilder& build);
    // For the field targets routine; the pair starts cleared.
    bool FieldTargetsExist() const;
    bool CreateFieldTargets(Size field);
    // Reads ctx.inputLuma, which the mask field wrote this frame; writes ctx.motionField.
    void Run(FrameContext& ctx, const ffglex::ScreenQuad& quad);
    void Release();

    MotionFieldView View() const;

private:
    ffglex::ShaderProgram program_;
    TargetPair motionPair_;
    int warmMotion_ = 2;
};

}  // namespace orv
