// The frame: FXBase::OnRender is the step list, one call per step, slot by slot:
//   input check, field grid, frame inputs (mask inputs, host viewport, render scale),
//   "stab"   stabilisation stage and motion reveal         (StabilisationUnit)
//   "fields" mask field, motion field                        (MaskFieldUnit, MotionFieldUnit)
//            frame dt, physics, inertia pre-filter           (PhysicsUnit)
//   "hist"   echo history, bar clock                         (TemporalBuffersUnit)
//   "pre"    pre-pass; "state" state passes                  (TemporalBuffersUnit)
//   "main"   destination choice and main pass                (MainPass)
//   "blit"   scaled output into the host framebuffer         (MainPass)
//   "debris" simulation, atlas, piece lists, render                 (DebrisUnit)
//   pass timer and perf logger frame end                    (PerfLoggerUnit)
// Also here: the field targets routine, the steps that read the frame's inputs, and the
// effect's hooks around the main pass's quad.
#include <algorithm>
#include <cmath>

#include "framework/diagnostics/pass_timer.h"
#include "framework/fx_base.h"
#include "host/gl.h"

using orv::Destination;
using orv::FrameContext;

FFUInt32 FXBase::OnRender(const ProcessOpenGLStruct& frame) {
    namespace pt = orv::pass_timer;
    // 1. Input check.
    if (frame.numInputTextures < 1 || !frame.inputTextures || !frame.inputTextures[0]) {
        return ffgl::kFailure;
    }
    FrameContext ctx;

    // 2. Field grid.
    // Any host size fits an int after the clamp; the size rules refuse what GL cannot make.
    auto side = [](FFUInt32 v) { return static_cast<int>(std::min<FFUInt32>(v, 1u << 30)); };
    ctx.fieldHeight = orv::FieldHeight(side(viewport_.width), side(viewport_.height));
    if (!EnsureFieldTargets({orv::kFieldWidth, ctx.fieldHeight})) {
        return ffgl::kFailure;
    }

    // 3-4. Mask inputs, host viewport, render scale, internal size, the input record; the
    // perf logger's frame begins.
    ReadFrameInputs(*frame.inputTextures[0], ctx);
    perfLogger_.FrameStart();

    // 5-6. Stabilisation stage.
    pt::BeginSlot(orv::kSlotStab);
    ReadStabilisationInputs(ctx);
    stabilisation_.Run(ctx, quad);

    // 7-8. Fields.
    pt::BeginSlot(orv::kSlotFields);
    maskField_.Run(ctx, quad);
    if (frameworkMotion) {
        motionField_.Run(ctx, quad);
    }

    // 9-11. Frame dt, physics and the inertia pre-filter, host viewport again.
    ctx.frameDt = frameDt_.Advance(hostTime_);
    physics_.Run(ctx, quad);
    glViewport(ctx.hostViewport[0], ctx.hostViewport[1], ctx.hostViewport[2],
               ctx.hostViewport[3]);
    OnFieldsReady();

    // 12-13. Echo history and the bar clock. The temporal buffers are an effect's choice;
    // this plugin's effect uses none of them. Each pass gives the host viewport back.
    pt::BeginSlot(orv::kSlotHist);
    if (temporal.historyDepth > 0) {
        temporalBuffers_.RunHistory(ctx, quad);
    }
    ctx.beatClock = barClock_.Advance(phase_);

    // 14-15. Pre-pass, then the state passes, which may read it.
    const orv::HostUniforms hostUniforms = [this](ffglex::ShaderProgram& p, orv::Size size) {
        SendHostUniforms(p, static_cast<float>(size.width), static_cast<float>(size.height));
    };
    pt::BeginSlot(orv::kSlotPre);
    if (temporal.pre) {
        temporalBuffers_.RunPre(ctx, quad, hostUniforms);
    }
    pt::BeginSlot(orv::kSlotState);
    if (temporal.state) {
        temporalBuffers_.RunState(ctx, quad, hostUniforms);
    }

    // 16. Main pass: into the debris's effect target when debris is on, else as the main
    // pass chooses.
    pt::BeginSlot(orv::kSlotMain);
    const orv::DebrisSettings debris = ReadDebrisSettings();
    const bool debrisOn =
        orv::DebrisUnit::Wanted(debris.material, debris.amount) && !debris_.SkipQuietFrame(ctx) &&
        debris_.Prepare(ctx.internal.size.width, ctx.internal.size.height, debris);
    mainPass_.ChooseDestination(ctx, debrisOn ? debris_.EffectFramebuffer() : 0u);
    mainPass_.Draw(
        ctx, shader,
        [this](ffglex::ShaderProgram& program, float width, float height) {
            SendHostUniforms(program, width, height);
        },
        [this](unsigned int program) { DrawMainQuad(program); });

    // 17. Blit.
    pt::BeginSlot(orv::kSlotBlit);
    if (ctx.destination == Destination::ScaledOutput) {
        mainPass_.Blit(ctx, quad);
    }

    // 18-19. Debris (ends the frame in the host framebuffer), timing.
    pt::BeginSlot(orv::kSlotDebris);
    if (ctx.destination == Destination::EffectTarget) {
        debris_.Run(ctx, quad, debris);
    }
    pt::FrameEnd();
    perfLogger_.FrameEnd(ctx);
    lastFrame_ = ctx;
    return ffgl::kSuccess;
}

// The field targets routine: every field-grid target of every unit, re-created together when
// the size changes or any of them is missing, so their warm-ups restart together.
bool FXBase::EnsureFieldTargets(orv::Size field) {
    const bool allExist = maskField_.FieldTargetsExist() &&
                          (!frameworkMotion || motionField_.FieldTargetsExist()) &&
                          physics_.FieldTargetsExist(genericInertia);
    if (field == fieldSize_ && allExist) {
        return true;
    }
    if (!maskField_.CreateFieldTargets(field)) {
        return false;
    }
    fieldSize_ = field;
    if (frameworkMotion && !motionField_.CreateFieldTargets(field)) {
        return false;
    }
    if (!physics_.CreateFieldTargets(field, genericInertia)) {
        return false;
    }
    frameDt_.Restart();
    return true;
}

void FXBase::ReadFrameInputs(const FFGLTextureStruct& input, FrameContext& ctx) {
    using orv::ValueOf;
    ctx.maskMode = ValueOf(handles_.scope) < 0.5f ? orv::MaskMode::FullFrame
                                                  : orv::MaskModeOf(ValueOf(handles_.maskSource));
    ctx.lumaKey = ValueOf(handles_.lumaKey);

    GLint hostFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &hostFramebuffer);
    ctx.hostFramebuffer = static_cast<unsigned int>(hostFramebuffer);
    ctx.pluginWidth = static_cast<float>(viewport_.width);
    ctx.pluginHeight = static_cast<float>(viewport_.height);
    glGetIntegerv(GL_VIEWPORT, ctx.hostViewport);
    const int hostWidth = ctx.hostViewport[2];
    const int hostHeight = ctx.hostViewport[3];
    ctx.renderScale = orv::RenderScale(ValueOf(handles_.renderScale), hostWidth, hostHeight);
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
    ctx.lastFrameDt = frameDt_.dt;
    ctx.motionSens = ValueOf(handles_.motionSens);
    ctx.motionDecay = ValueOf(handles_.motionDecay);
    ctx.inertia = ValueOf(handles_.inertia);
    ctx.hasDelay = handles_.delay != nullptr;
    ctx.delay = ValueOf(handles_.delay);
    ctx.studio3D = ValueOf(handles_.studio3D);
    ctx.relight = ValueOf(handles_.relight);
    ctx.mix = ValueOf(handles_.mix);
}

orv::DebrisSettings FXBase::ReadDebrisSettings() const {
    orv::DebrisSettings settings;
    using orv::ValueOf;
    settings.material = orv::DebrisUnit::RoundMaterial(ValueOf(handles_.material));
    settings.amount = ValueOf(handles_.debris);
    settings.collide = ValueOf(handles_.collide);
    settings.ground = ValueOf(handles_.ground);
    settings.inertia = ValueOf(handles_.inertia);
    settings.defaultMaterial = defaultMaterial;
    return settings;
}

void FXBase::ReadStabilisationInputs(FrameContext& ctx) const {
    using orv::ValueOf;
    // The steadying takes the value within its range: a host may send any value and it is
    // stored as sent, but above about 1.3 the share kept per frame would pass 1 and freeze the
    // mask field, outline and all, long after the picture changed (pieces would go on spawning
    // from an outline the quiet-frame skip of the debris no longer counts).
    ctx.edgeSmooth = std::clamp(ValueOf(handles_.edgeSmooth), 0.0f, 1.0f);
    // This frame's dt is not known yet: the stage steps by the previous frame's.
    ctx.keep = std::pow(0.9 * ctx.edgeSmooth, 60.0 * ctx.lastFrameDt);
    ctx.currentInput = ctx.hostInputTexture;
    ctx.revealOn = frameworkMotion && ValueOf(handles_.motionMode) > 0.5f &&
                   ValueOf(handles_.motion) > 0.001f;
    const bool person = ValueOf(handles_.scope) >= 0.5f;
    ctx.stabilise = (person && ctx.edgeSmooth > 0.001f) || ctx.revealOn;
}

// The quad of the main pass with the effect's hooks around it.
void FXBase::DrawMainQuad(unsigned int program) {
    if (brandOverlay) OnBindBrand(program);
    OnBeforeMainDraw();
    quad.Draw();
    OnAfterMainDraw();
    if (brandOverlay) OnBrandDrawn();
}
