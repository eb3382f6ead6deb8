// The body's physics on the field grid: optical flow of the soft mask drives a damped spring
// whose displacement lags and overshoots the body. One pass writes both results (the physics
// field and the spring state) to two attachments, so the flow window, most of the frame's
// field work, is evaluated once per texel. The inertia pre-filter low-passes the displacement
// once per frame for very large outputs (effects with the generic inertia only).
// The flow window reads signal differences that a pre-pass works out once per field texel
// (shaders/passes/flow_gradients.frag), in one read per tap away from the frame's edges
// (flow_regions.h); the same pre-pass gathers what the neighbour circle reads into one texture.
// The form that reads the signal itself at every tap stays for the envelope test, which selects
// it before GL setup (tests/flow_envelope_gltest.cpp).
// (The shape shared by every unit is described in framework/passes/stabilisation.h.)
#pragma once

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/program_builder.h"
#include "framework/pipeline/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

// How the physics pass evaluates its flow window. The plugin always runs kGradients; the others
// exist for the envelope test: kSignalTaps as the algorithm is written, and the same with every
// tap position moved one float ulp up or down; kGradientsWholeField the gradients form drawn in
// one piece with three reads per tap everywhere, which kGradients must match exactly.
enum class FlowWindowForm {
    kGradients,
    kSignalTaps,
    kSignalTapsUlpUp,
    kSignalTapsUlpDown,
    kGradientsWholeField
};

// Test seam: the form that physics units built from now on use. Nothing in the plugin calls it.
void SetFlowWindowFormForTests(FlowWindowForm form);

struct PhysicsView {
    unsigned int physicsField, springState, inertiaField;  // newest content, 0 when missing
    unsigned int physicsFloat;  // the 32-bit float copy of physicsField the main pass reads
    int warmPhysics;
};

class PhysicsUnit {
public:
    // GL setup builds the physics program and, last of all, the inertia program; two steps.
    bool BuildPhysicsProgram(ProgramBuilder& build);
    bool BuildInertiaProgram(ProgramBuilder& build);
    // For the field targets routine; the inertia target only with the generic inertia. The
    // physics and spring pairs start cleared.
    bool FieldTargetsExist(bool withInertia) const;
    bool CreateFieldTargets(Size field, bool withInertia);
    // Reads ctx.maskField and this frame's ctx.frameDt; writes ctx.physicsField and
    // ctx.inertiaField.
    void Run(FrameContext& ctx, const ffglex::ScreenQuad& quad);
    void Release();

    PhysicsView View() const;

private:
    void RunPhysics(const FrameContext& ctx, const ffglex::ScreenQuad& quad, int current);
    void RunInertiaField(const FrameContext& ctx, const ffglex::ScreenQuad& quad);

    FlowWindowForm form_ = FlowWindowForm::kGradients;  // fixed when the programs are built
    ffglex::ShaderProgram signalProgram_;  // the flow window's input: gradients, or the signal
    ffglex::ShaderProgram physicsProgram_;          // the whole field, or its edge strips
    ffglex::ShaderProgram physicsInteriorProgram_;  // kGradients: the interior, one read a tap
    ffglex::ShaderProgram inertiaProgram_;
    TargetPair physicsPair_;
    TargetPair springPair_;                 // moves with physicsPair_'s index
    PairedFramebuffer physicsOutput_[2];    // physics and spring side i, drawn in one pass
    // The gradients read with a border of 0 across x and across y (physics.frag says why).
    unsigned int borderSamplers_[2] = {0, 0};
    RenderTarget neighbourTarget_;          // gradients forms: the neighbour circle's input
    PairedFramebuffer gradientsOutput_;     // signalTarget_ and neighbourTarget_, in one pass
    RenderTarget signalTarget_;             // the flow window's input, written each frame: the
                                            // signal differences, or the two signals
    RenderTarget physicsFloat_;             // physicsPair_.read() in 32-bit float, after each run
    RenderTarget inertiaTarget_;
    int warmPhysics_ = 2;
};

}  // namespace orv
