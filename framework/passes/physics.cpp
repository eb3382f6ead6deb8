// The body's physics on the field grid: optical flow of the soft mask drives a damped spring
// whose displacement lags and overshoots the body. Two stages run the same shader and write
// the spring state and the physics field; the inertia pre-filter low-passes the displacement
// once per frame for very large outputs.
#include "framework/fx_base.h"
#include "framework/pipeline/pass.h"

using orv::DrawPass;
using orv::FrameContext;

void FXBase::RunPhysics(const FrameContext& ctx) {
    const int current = physicsPair_.index();
    const float warm = warmPhysics_ < 1 ? 1.0f : 0.0f;
    const float inertia = ParamOr("Inertia", 1.0f);
    for (int stage = 0; stage < 2; ++stage) {
        orv::RenderTarget& target =
            stage == 0 ? springPair_.side(current ^ 1) : physicsPair_.side(current ^ 1);
        DrawPass(quad, physicsProgram_, target.framebuffer(), orv::kFieldWidth, ctx.fieldHeight,
                 {{0, ctx.maskField, "fieldTex"},
                  {1, physicsPair_.side(current).texture(), "physTex"},
                  {2, springPair_.side(current).texture(), "physVTex"}},
                 [&](ffglex::ShaderProgram& p) {
                     p.Set("fieldTexel", ctx.fieldTexelX, ctx.fieldTexelY);
                     p.Set("dt", frameDt_);
                     p.Set("warm", warm);
                     p.Set("inertia", inertia);
                     p.Set("stage", static_cast<float>(stage));
                 });
    }
    physicsPair_.swap();
    springPair_.swap();
    if (warmPhysics_ > 0) --warmPhysics_;
}

void FXBase::RunInertiaField(const FrameContext& ctx) {
    const float aspYX = static_cast<float>(ctx.hostViewport[3]) /
                        static_cast<float>(ctx.hostViewport[2] > 1 ? ctx.hostViewport[2] : 1);
    DrawPass(quad, inertiaProgram_, inertiaTarget_.framebuffer(), orv::kFieldWidth,
             ctx.fieldHeight, {{0, physicsPair_.read().texture(), "physTex"}},
             [&](ffglex::ShaderProgram& p) { p.Set("aspYX", aspYX); });
}
