#include "framework/passes/physics.h"

#include "embedded_shaders.h"
#include "framework/pipeline/field_target.h"
#include "framework/pipeline/pass.h"

namespace orv {

bool PhysicsUnit::BuildPhysicsProgram(ProgramBuilder& build) {
    return build.Fullscreen(signalProgram_, shaders::passes_flow_signal_frag) &&
           build.Fullscreen(physicsProgram_, shaders::passes_physics_frag) &&
           build.Fullscreen(floatCopyProgram_, shaders::passes_texel_copy_frag);
}

bool PhysicsUnit::BuildInertiaProgram(ProgramBuilder& build) {
    return build.Fullscreen(inertiaProgram_, shaders::passes_inertia_field_frag);
}

bool PhysicsUnit::FieldTargetsExist(bool withInertia) const {
    return physicsPair_.exists() && springPair_.exists() && physicsOutput_[0].exists() &&
           physicsOutput_[1].exists() && signalTarget_.exists() &&
           physicsFloat_.exists() && (!withInertia || inertiaTarget_.exists());
}

bool PhysicsUnit::CreateFieldTargets(Size field, bool withInertia) {
    signalTarget_.release();
    physicsFloat_.release();
    if (!signalTarget_.create(field.width, field.height, GL_RGBA32F) ||
        !physicsFloat_.create(field.width, field.height, GL_RGBA32F)) {
        return false;
    }
    physicsFloat_.clear();  // as the physics pair starts
    for (int side = 0; side < 2; ++side) {
        if (!RecreateFieldTarget(physicsPair_.side(side), field) ||
            !RecreateFieldTarget(springPair_.side(side), field)) {
            return false;
        }
        physicsOutput_[side].release();
        if (!physicsOutput_[side].create(physicsPair_.side(side), springPair_.side(side))) {
            return false;
        }
        if (side == 0 && withInertia && !RecreateFieldTarget(inertiaTarget_, field)) {
            return false;
        }
        physicsPair_.side(side).clear();
        springPair_.side(side).clear();
    }
    warmPhysics_ = 2;
    return true;
}

void PhysicsUnit::Run(FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    const int current = physicsPair_.index();
    DrawPass(quad, signalProgram_, signalTarget_.framebuffer(), kFieldWidth, ctx.fieldHeight,
             {{0, ctx.maskField, "fieldTex"}, {1, springPair_.side(current).texture(), "physVTex"}},
             [](ffglex::ShaderProgram&) {});
    DrawPass(quad, physicsProgram_, physicsOutput_[current ^ 1].framebuffer(), kFieldWidth,
             ctx.fieldHeight,
             {{0, signalTarget_.texture(), "signalTex"},
              {1, physicsFloat_.texture(), "physTex"},  // side `current`, in float
              {2, springPair_.side(current).texture(), "physVTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("fieldTexel", ctx.fieldTexelX, ctx.fieldTexelY);
                 p.Set("dt", ctx.frameDt);
                 p.Set("warm", warmPhysics_ < 1 ? 1.0f : 0.0f);
                 p.Set("inertia", ctx.inertia);
             });
    physicsPair_.swap();
    springPair_.swap();
    if (warmPhysics_ > 0) --warmPhysics_;
    DrawPass(quad, floatCopyProgram_, physicsFloat_.framebuffer(), kFieldWidth, ctx.fieldHeight,
             {{0, physicsPair_.read().texture(), "src"}}, [](ffglex::ShaderProgram&) {});
    ctx.physicsField = physicsFloat_.texture();

    if (ctx.bigOutput && ctx.inertia > 0.0f && inertiaTarget_.exists()) {
        RunInertiaField(ctx, quad);
    }
    // The main pass binds the pre-filter target whenever it exists and the output is big.
    ctx.inertiaField = TextureOf(inertiaTarget_);
}

void PhysicsUnit::RunInertiaField(const FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    const float aspYX = static_cast<float>(ctx.hostViewport[3]) /
                        static_cast<float>(ctx.hostViewport[2] > 1 ? ctx.hostViewport[2] : 1);
    DrawPass(quad, inertiaProgram_, inertiaTarget_.framebuffer(), kFieldWidth, ctx.fieldHeight,
             {{0, physicsPair_.read().texture(), "physTex"}},
             [&](ffglex::ShaderProgram& p) { p.Set("aspYX", aspYX); });
}

void PhysicsUnit::Release() {
    signalProgram_.release();
    floatCopyProgram_.release();
    physicsProgram_.release();
    inertiaProgram_.release();
    physicsPair_.release();
    springPair_.release();
    physicsOutput_[0].release();
    physicsOutput_[1].release();
    signalTarget_.release();
    physicsFloat_.release();
    inertiaTarget_.release();
}

PhysicsView PhysicsUnit::View() const {
    return {TextureOf(physicsPair_.read()), TextureOf(springPair_.read()),
            TextureOf(inertiaTarget_), TextureOf(physicsFloat_), warmPhysics_};
}

}  // namespace orv
