// The body's physics on the field grid: optical flow of the soft mask drives a damped spring
// whose displacement lags and overshoots the body. One pass writes both results (the physics
// field and the spring state) to two attachments, so the flow window, most of the frame's
// field work, is evaluated once per texel. The inertia pre-filter low-passes the displacement
// once per frame for very large outputs.
#include "framework/fx_base.h"
#include "framework/pipeline/pass.h"

using orv::DrawPass;
using orv::FrameContext;

void FXBase::RunPhysics(const FrameContext& ctx) {
    const int current = physicsPair_.index();
    DrawPass(quad, physicsProgram_, physicsOutput_[current ^ 1].framebuffer(), orv::kFieldWidth,
             ctx.fieldHeight,
             {{0, ctx.maskField, "fieldTex"},
              {1, physicsPair_.side(current).texture(), "physTex"},
              {2, springPair_.side(current).texture(), "physVTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("fieldTexel", ctx.fieldTexelX, ctx.fieldTexelY);
                 p.Set("dt", frameDt_);
                 p.Set("warm", warmPhysics_ < 1 ? 1.0f : 0.0f);
                 p.Set("inertia", ParamOr("Inertia", 1.0f));
             });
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
