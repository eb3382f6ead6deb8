// The frame: FXBase::OnRender runs the fixed pass sequence, slot by slot:
//   input check, field grid, mask inputs, host viewport and render scale,
//   "stab"   stabilisation stage and motion reveal
//   "fields" mask field, motion field, frame dt, physics, inertia pre-filter
//   "hist"   echo history          bar clock
//   "pre"    pre-pass              "state" state passes
//   "main"   destination choice and main pass
//   "blit"   scaled output into the host framebuffer
//   "debris" debris passes
// Also here: the field targets routine, the destination choice, the main pass and the blit.
#include <algorithm>
#include <cmath>
#include <optional>

#include "embedded_shaders.h"
#include "framework/diagnostics/pass_timer.h"
#include "framework/fx_base.h"
#include "framework/pipeline/pass.h"
#include "host/gl.h"
#include "host/gl_guards.h"

using orv::Destination;
using orv::FrameContext;

float FXBase::ParamOr(const char* name, float fallback) const {
    const ffglqs::Param* param = FindParam(name);
    return param ? param->GetValue() : fallback;
}

bool FXBase::EnsureFieldTargets(int width, int height) {
    const bool sizeMatches = fieldSize_.width == width && fieldSize_.height == height;
    const bool allExist = scratchA_.exists() && scratchB_.exists() && maskPair_.exists() &&
                          (!frameworkMotion || motionPair_.exists()) && physicsPair_.exists() &&
                          springPair_.exists() && physicsOutput_[0].exists() &&
                          physicsOutput_[1].exists() &&
                          (!genericInertia || inertiaTarget_.exists());
    if (sizeMatches && allExist) {
        return true;
    }
    auto recreate = [&](orv::RenderTarget& target) {
        target.release();
        return target.create(width, height, GL_RGBA16F);
    };
    if (!recreate(scratchA_) || !recreate(scratchB_)) return false;
    if (!recreate(maskPair_.side(0)) || !recreate(maskPair_.side(1))) return false;
    fieldSize_ = {width, height};
    warmField_ = 2;
    if (frameworkMotion) {
        if (!recreate(motionPair_.side(0)) || !recreate(motionPair_.side(1))) return false;
        motionPair_.side(0).clear();
        motionPair_.side(1).clear();
        warmMotion_ = 2;
    }
    for (int side = 0; side < 2; ++side) {
        if (!recreate(physicsPair_.side(side)) || !recreate(springPair_.side(side))) return false;
        physicsOutput_[side].release();
        if (!physicsOutput_[side].create(physicsPair_.side(side), springPair_.side(side))) {
            return false;
        }
        if (side == 0 && genericInertia && !recreate(inertiaTarget_)) return false;
        physicsPair_.side(side).clear();
        springPair_.side(side).clear();
    }
    warmPhysics_ = 2;
    lastPhysicsTime_ = -1.0;
    return true;
}

void FXBase::ChooseDestination(FrameContext& ctx) {
    ctx.destination = Destination::HostFramebuffer;
    ctx.destinationSize = {ctx.hostViewport[2], ctx.hostViewport[3]};
    // Debris composes the effect and the pieces itself, so the main pass renders into the
    // shared effect target and the debris step writes the host framebuffer.
    const int material = orv::DebrisUnit::RoundMaterial(ParamOr("Material", 0.0f));
    if (orv::DebrisUnit::Wanted(material, ParamOr("Debris", 0.0f))) {
        const orv::Size size = ctx.internal.size;
        if (debris_.Prepare(size.width, size.height)) {
            ctx.destination = Destination::EffectTarget;
            ctx.destinationSize = size;
            orv::ReleaseSharedTarget(scaledSlot_);
            return;
        }
    }
    if (ctx.renderScale < 0.999f) {
        if (!copyProgram_.IsReady() && !copyProgramFailed_) {
            if (!copyProgram_.Compile(orv::shaders::passes_fullscreen_vert,
                                      orv::shaders::passes_copy_frag)) {
                copyProgramFailed_ = true;
            }
        }
        const orv::Size size = ctx.internal.size;
        if (copyProgram_.IsReady() &&
            orv::AcquireSharedTarget(scaledSlot_, size.width, size.height)) {
            ctx.destination = Destination::ScaledOutput;
            ctx.destinationSize = size;
            return;
        }
    }
    // Not scaled this frame: a full-size intermediate held from an earlier setting would only
    // cost memory, so it goes back to the registry.
    orv::ReleaseSharedTarget(scaledSlot_);
}

ffglex::ShaderProgram& FXBase::MainProgram(const FrameContext& ctx) {
    // Studio 3D and the reveal are whole extra shading paths behind run-time tests; frames that
    // use neither draw with a variant compiled without them. The variant exists only where it
    // differs, is built on first need and, if it fails, never tried again until GL release.
    const bool hasVariant = frameworkMotion || FindParam("Studio_3D") != nullptr;
    const bool plain = !ctx.revealOn && ParamOr("Studio_3D", 0.0f) <= 0.001f;
    if (!hasVariant || !plain || leanProgramFailed_) {
        return shader;
    }
    if (!leanProgram_.IsReady()) {
        leanProgramFailed_ = !leanProgram_.Compile(
            EffectVertexShader(), AssembleProgramText("#define FX_LEAN 1\n" + GetFragmentCode()));
    }
    return leanProgram_.IsReady() ? leanProgram_ : shader;
}

void FXBase::DrawMainPass(FrameContext& ctx) {
    const bool offscreen = ctx.destination != Destination::HostFramebuffer;
    std::optional<ffglex::ScopedFramebufferBinding> target;
    std::optional<ffglex::ScopedViewport> viewport;
    if (offscreen) {
        target.emplace(ctx.destination == Destination::EffectTarget
                           ? debris_.EffectFramebuffer()
                           : scaledSlot_.record->target.framebuffer());
        viewport.emplace(0, 0, ctx.destinationSize.width, ctx.destinationSize.height);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ffglex::ShaderProgram& effect = MainProgram(ctx);
    ffglex::ScopedProgramBinding program(effect.GetGLID());
    if (&effect != &shader) {
        SendHostUniforms(effect);
    }
    // When the reveal is wanted but its program or targets are out, the wrapper still blends:
    // a white reveal field makes it show the effect unchanged rather than hide it.
    GLuint revealTexture = revealPair_.exists() ? revealPair_.read().texture() : 0;
    if (ctx.revealOn && revealTexture == 0) {
        if (!revealFallback_.exists() && revealFallback_.create(1, 1, GL_RGBA8)) {
            ffglex::ScopedFramebufferBinding bind(revealFallback_.framebuffer());
            ffglex::ScopedViewport viewport(0, 0, 1, 1);
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        }
        revealTexture = revealFallback_.exists() ? revealFallback_.texture() : 0;
    }
    const bool bindReveal = frameworkMotion && revealTexture != 0;
    const bool bindInertia = genericInertia && ctx.bigOutput && inertiaTarget_.exists();
    {
        ffglex::ScopedTextureUnit unit0(0);
        ffglex::Scoped2DTextureBinding input(ctx.currentInput);
        effect.SetInt("inputTexture", 0);
        effect.Set("maxUV", ctx.maxU, ctx.maxV);
        effect.Set("fieldTexel", ctx.fieldTexelX, ctx.fieldTexelY);
        if (offscreen) {
            effect.Set("resolution", static_cast<float>(ctx.destinationSize.width),
                       static_cast<float>(ctx.destinationSize.height));
        }
        ffglex::ScopedTextureUnit unit1(1);
        ffglex::Scoped2DTextureBinding mask(ctx.maskField);
        effect.SetInt("maskField", 1);
        effect.Set("beatClock", ctx.beatClock);
        // Further units are bound without guards and given back after the draw.
        if (frameworkMotion) {
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, motionPair_.read().texture());
            effect.SetInt("motionField", 3);
        }
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, physicsPair_.read().texture());
        effect.SetInt("physField", 5);
        if (bindInertia) {
            glActiveTexture(GL_TEXTURE15);
            glBindTexture(GL_TEXTURE_2D, inertiaTarget_.texture());
            effect.SetInt("inertiaField", 15);
        }
        if (genericInertia) {
            effect.Set("fxInertiaPre", ctx.bigOutput ? 1.0f : 0.0f);
        }
        if (bindReveal) {
            glActiveTexture(GL_TEXTURE6);
            glBindTexture(GL_TEXTURE_2D, revealTexture);
            effect.SetInt("revealField", 6);
        }
        if (brandOverlay) OnBindBrand(effect.GetGLID());
        OnBeforeMainDraw();
        quad.Draw();
        OnAfterMainDraw();
        if (brandOverlay) OnBrandDrawn();
        for (GLenum unit : {GL_TEXTURE3, GL_TEXTURE5, GL_TEXTURE6, GL_TEXTURE15}) {
            glActiveTexture(unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE1);
    }
}

void FXBase::Blit(const FrameContext& ctx) {
    const int* vp = ctx.hostViewport;
    ffglex::ScopedViewport viewport(vp[0], vp[1], vp[2], vp[3]);
    ffglex::ScopedProgramBinding program(copyProgram_.GetGLID());
    ffglex::ScopedTextureUnit unit(0);
    ffglex::Scoped2DTextureBinding source(scaledSlot_.record->target.texture());
    copyProgram_.SetInt("src", 0);
    quad.Draw();
}

FFUInt32 FXBase::OnRender(const ProcessOpenGLStruct& frame) {
    namespace pt = orv::pass_timer;
    // 1. Input check.
    if (frame.numInputTextures < 1 || !frame.inputTextures || !frame.inputTextures[0]) {
        return ffgl::kFailure;
    }
    const FFGLTextureStruct& input = *frame.inputTextures[0];
    FrameContext ctx;

    // 2. Field grid.
    // Any host size fits an int after the clamp; the size rules refuse what GL cannot make.
    auto side = [](FFUInt32 v) { return static_cast<int>(std::min<FFUInt32>(v, 1u << 30)); };
    ctx.fieldHeight = orv::FieldHeight(side(viewport_.width), side(viewport_.height));
    if (!EnsureFieldTargets(orv::kFieldWidth, ctx.fieldHeight)) {
        return ffgl::kFailure;
    }
    ctx.fieldTexelX = 1.0f / static_cast<float>(orv::kFieldWidth);
    ctx.fieldTexelY = 1.0f / static_cast<float>(ctx.fieldHeight);

    // 3. Mask inputs.
    ctx.maskMode = ParamOr("Mask_Source", 0.0f);
    if (ParamOr("Scope", 0.0f) < 0.5f) {
        ctx.maskMode = 2.0f;
    }
    ctx.lumaKey = ParamOr("Luma_Key", 0.12f);

    // 4. Host viewport, render scale, internal size.
    glGetIntegerv(GL_VIEWPORT, ctx.hostViewport);
    const int hostWidth = ctx.hostViewport[2];
    const int hostHeight = ctx.hostViewport[3];
    ctx.renderScale = orv::RenderScale(ParamOr("Render_Scale", 0.0f), hostWidth, hostHeight);
    ctx.internal = orv::InternalRenderSize(hostWidth, hostHeight, ctx.renderScale);
    ctx.bigOutput = orv::IsBigOutput(genericInertia, ctx.internal.size);
    // A host that reports no allocated size gets the whole texture rather than a division by 0.
    auto fraction = [](FFUInt32 used, FFUInt32 allocated) {
        return allocated ? static_cast<float>(used) / static_cast<float>(allocated) : 1.0f;
    };
    ctx.maxU = fraction(input.Width, input.HardwareWidth);
    ctx.maxV = fraction(input.Height, input.HardwareHeight);
    ctx.hostInputTexture = input.Handle;
    ctx.hardwareWidth = input.HardwareWidth;
    ctx.hardwareHeight = input.HardwareHeight;
    ctx.hostTime = hostTime_;

    // 5-6. Stabilisation stage.
    pt::BeginSlot(orv::kSlotStab);
    ctx.edgeSmooth = ParamOr("Edge_Smooth", 0.8f);
    // Out-of-range values from a host must not make the power NaN.
    ctx.keep = std::pow(std::max(0.0, 0.9 * ctx.edgeSmooth), 60.0 * frameDt_);
    ctx.currentInput = input.Handle;
    ctx.revealOn = frameworkMotion && ParamOr("Motion_Mode", 0.0f) > 0.5f &&
                   ParamOr("Motion", 0.0f) > 0.001f;
    const bool person = ParamOr("Scope", 0.0f) >= 0.5f;
    if ((person && ctx.edgeSmooth > 0.001f) || ctx.revealOn) {
        RunStabilisationStage(ctx);
    } else {
        stabilisationActive_ = false;
        revealActive_ = false;
    }

    // 7-8. Fields.
    pt::BeginSlot(orv::kSlotFields);
    RunMaskField(ctx);
    if (frameworkMotion) {
        RunMotionField(ctx);
        ctx.motionField = motionPair_.read().texture();
    }

    // 9. Frame dt from host time: 1/60 when unusable, else clamped to 1/240..1/15.
    const double now = hostTime_;
    if (lastPhysicsTime_ < 0.0 || lastPhysicsTime_ >= now || !std::isfinite(now)) {
        frameDt_ = 1.0f / 60.0f;
    } else {
        frameDt_ = static_cast<float>(
            std::min(1.0 / 15.0, std::max(1.0 / 240.0, now - lastPhysicsTime_)));
    }
    lastPhysicsTime_ = std::isfinite(now) ? now : -1.0;
    ctx.frameDt = frameDt_;

    // 10-11. Physics and the inertia pre-filter.
    RunPhysics(ctx);
    ctx.physicsField = physicsPair_.read().texture();
    if (ctx.bigOutput && ParamOr("Inertia", 1.0f) > 0.0f && inertiaTarget_.exists()) {
        RunInertiaField(ctx);
    }
    glViewport(ctx.hostViewport[0], ctx.hostViewport[1], hostWidth, hostHeight);
    OnFieldsReady();

    // 12-13. History (unused by this plugin's effect) and the bar clock.
    pt::BeginSlot(orv::kSlotHist);
    if (lastBarPhase_ - 0.5f > phase_) {
        barCounter_ += 1.0f;
    }
    lastBarPhase_ = phase_;
    ctx.beatClock = barCounter_ + phase_;

    // 14-15. Pre-pass and state passes (unused by this plugin's effect).
    pt::BeginSlot(orv::kSlotPre);
    pt::BeginSlot(orv::kSlotState);

    // 16. Main pass.
    pt::BeginSlot(orv::kSlotMain);
    ChooseDestination(ctx);
    DrawMainPass(ctx);

    // 17. Blit.
    pt::BeginSlot(orv::kSlotBlit);
    if (ctx.destination == Destination::ScaledOutput) {
        Blit(ctx);
    }

    // 18-19. Debris, timing.
    pt::BeginSlot(orv::kSlotDebris);
    if (ctx.destination == Destination::EffectTarget) {
        orv::DebrisSettings settings;
        settings.material = orv::DebrisUnit::RoundMaterial(ParamOr("Material", 0.0f));
        settings.amount = ParamOr("Debris", 0.0f);
        settings.collide = ParamOr("Collide", 1.0f);
        settings.ground = ParamOr("Ground", 1.0f);
        settings.inertia = ParamOr("Inertia", 1.0f);
        settings.defaultMaterial = defaultMaterial;
        debris_.Step(quad, ctx, settings);
    }
    pt::FrameEnd();
    lastFrame_ = ctx;
    return ffgl::kSuccess;
}
