/*
 * Keeps the decaying motion trail on the field grid. Each run hands this frame's luma and the read
 * side of motionPair_ to the program, writes the other side and swaps, so the read side is the
 * newest trail and the next frame's history. The mask field has to run first, since it fills
 * ctx.inputLuma.
 */
#include "framework/passes/motion_field.h"

#include "embedded_shaders.h"
#include "framework/pipeline/field_target.h"
#include "framework/pipeline/pass.h"
#include "framework/pipeline/trail_decay.h"

namespace orv {

bool MotionFieldUnit::Build(ProgramBuilder& build) {
    return build.Fullscreen(program_, shaders::passes_motion_field_frag, "motion field");
}

bool MotionFieldUnit::FieldTargetsExist() const {
    return motionPair_.exists();
}

bool MotionFieldUnit::CreateFieldTargets(Size field) {
    if (!RecreateFieldTarget(motionPair_.side(0), field) ||
        !RecreateFieldTarget(motionPair_.side(1), field)) {
        return false;
    }
    motionPair_.side(0).clear();
    motionPair_.side(1).clear();
    warmMotion_ = 2;
    return true;
}

void MotionFieldUnit::Run(FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    // Uses the previous frame's dt, because OnRender advances the frame clock only after the
    // fields are drawn.
    const float decay = TrailDecay(ctx.motionDecay, ctx.lastFrameDt);
    DrawPass(quad, program_, motionPair_.write().framebuffer(), kFieldWidth, ctx.fieldHeight,
             {{0, ctx.inputLuma, "lumaTex"}, {1, motionPair_.read().texture(), "prevTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("fieldTexel", ctx.FieldTexelX(), ctx.FieldTexelY());
                 p.Set("sens", ctx.motionSens);
                 p.Set("decay", decay);
                 // Stays 0 for the first two runs after the targets are created and is 1 from the
                 // third.
                 p.Set("warm", warmMotion_ < 1 ? 1.0f : 0.0f);
             });
    motionPair_.swap();
    if (warmMotion_ > 0) --warmMotion_;
    ctx.motionField = motionPair_.read().texture();
}

void MotionFieldUnit::Release() {
    program_.release();
    motionPair_.release();
}

MotionFieldView MotionFieldUnit::View() const {
    return {TextureOf(motionPair_.read()), warmMotion_};
}

}  // namespace orv
