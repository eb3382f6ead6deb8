/*
 * Draws the effect into the frame's destination, with a shader variant cut down to what the frame
 * needs, and enlarges a scaled result into the host framebuffer. Setup comes first, since the
 * shader texts are assembled from what it stores. Each frame ChooseDestination must run before
 * ChooseProgram and SetUniforms: both read ctx.destination to decide who blends the effect over
 * the input, the main pass or Blit. Blit belongs only to frames whose destination is ScaledOutput.
 */
#include "framework/pipeline/main_pass.h"

#include <utility>

#include "embedded_shaders.h"
#include "framework/pipeline/input_sampling.h"
#include "host/gl.h"
#include "host/gl_guards.h"

namespace orv {
namespace {

// Every lean variant under one name: the bench sums a frame's main pass whichever it drew.
constexpr char kLeanLabel[] = "main pass (lean variant)";

}  // namespace

// ---------------------------------------------------------------- setup

void MainPass::Setup(MainPassSetup setup) {
    setup_ = std::move(setup);
}

// Variant 0, with no bits set, is the shortest text. ChooseProgram uses no lean variant at all
// until this one is ready.
bool MainPass::BuildLean(ProgramBuilder& build) {
    return build.Assembled(lean_[0], setup_.vertex, LeanText(0), kLeanLabel);
}

// A set bit keeps a shading path in, a clear bit compiles it out. With relighting and a mix name
// in the setup, variant kLeanBig alone gets FX_FLAT, FX_INERTIA_PRE 1, FX_EDGE_SAMPLED_INPUT and
// FX_UNBLENDED.
std::string MainPass::LeanText(int variant) const {
    const bool flat = setup_.relights && (variant & kLeanRelit) == 0;
    const bool big = (variant & kLeanBig) != 0;
    // The wrapper's blend over the input, and its read of the input, left out.
    const std::string unblended = !setup_.mixName.empty() && (variant & kLeanBlended) == 0
                                      ? "#define FX_UNBLENDED 1\n"
                                      : std::string();
    const bool edgeSampled = (variant & kLeanShaderClamp) == 0;
    return setup_.addPrelude(std::string("#define FX_LEAN 1\n") +
                             (flat ? "#define FX_FLAT 1\n" : "") + "#define FX_INERTIA_PRE " +
                             (big ? "1\n" : "0\n") +
                             (edgeSampled ? "#define FX_EDGE_SAMPLED_INPUT 1\n" : "") +
                             unblended + setup_.fragmentCode);
}

// ---------------------------------------------------------------- destination

void MainPass::ChooseDestination(FrameContext& ctx, unsigned int debrisFramebuffer) {
    // The host framebuffer is the default and also the fallback: when the copy program or the
    // shared target cannot be had, these values stand and the frame is drawn at full size.
    ctx.destination = Destination::HostFramebuffer;
    ctx.destinationSize = {ctx.hostViewport[2], ctx.hostViewport[3]};
    ctx.destinationFramebuffer = ctx.hostFramebuffer;
    if (debrisFramebuffer != 0) {
        // The debris composes the effect and its pieces into the host framebuffer itself.
        ctx.destination = Destination::EffectTarget;
        ctx.destinationSize = ctx.internal.size;
        ctx.destinationFramebuffer = debrisFramebuffer;
    } else if (ctx.renderScale < 0.999f) {
        // A failed compile is remembered until Release, so it is not repeated every frame.
        if (!copyProgram_.IsReady() && !copyProgramFailed_) {
            if (!copyProgram_.Compile(shaders::passes_fullscreen_vert, ScaledOutputText(),
                                      "scaled output")) {
                copyProgramFailed_ = true;
            }
        }
        const Size size = ctx.internal.size;
        if (copyProgram_.IsReady() && AcquireSharedTarget(scaledSlot_, size.width, size.height)) {
            ctx.destination = Destination::ScaledOutput;
            ctx.destinationSize = size;
            ctx.destinationFramebuffer = scaledSlot_.record->target.framebuffer();
            // Returns early to keep the slot just acquired; every other path falls through to the
            // release below.
            return;
        }
    }
    // Not scaled this frame: a full-size intermediate held from an earlier setting would only
    // cost memory, so it goes back to the registry.
    ReleaseSharedTarget(scaledSlot_);
}

// Clears whatever framebuffer is bound at the time, so the destination has to be bound first.
void MainPass::ClearDestination() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// ---------------------------------------------------------------- draw

ffglex::ShaderProgram& MainPass::ChooseProgram(ffglex::ShaderProgram& full,
                                               const FrameContext& ctx) {
    const bool lean = !ctx.revealOn && ctx.studio3D <= 0.001f;
    if (!lean || !lean_[0].IsReady()) {
        return full;
    }
    // vol3D leaves the colour as it is at an amount of 0.001 or below, its own test.
    const bool relit = !(ctx.relight <= 0.001f);
    // The blend leaves the result as it is only at exactly 1; on the scaled output the
    // enlarging pass blends at full size instead.
    const bool blended = !(ctx.mix == 1.0f) && ctx.destination != Destination::ScaledOutput;
    // GL is queried only when the input fills its texture. An input 1920 wide in a texture 2048
    // wide has maxU 0.9375, and there the shader must clamp, or reads would reach texels outside
    // the image.
    const bool edgeSampled =
        ctx.maxU == 1.0f && ctx.maxV == 1.0f && InputClampsToItsEdge(ctx.currentInput);
    // A feature's bit is set only when the setup has that feature, so an effect without it does
    // not compile extra variants. A relit frame with big output, a mix of 1 and an edge-sampled
    // input gives kLeanRelit | kLeanBig.
    const int v = (setup_.relights && relit ? kLeanRelit : 0) |
                  (setup_.genericInertia && ctx.bigOutput ? kLeanBig : 0) |
                  (!setup_.mixName.empty() && blended ? kLeanBlended : 0) |
                  (edgeSampled ? 0 : kLeanShaderClamp);
    ffglex::ShaderProgram& variant = lean_[v];
    // Each combination is compiled in the first frame that needs it. A failure is kept per
    // variant, and the full program draws instead.
    if (!variant.IsReady() && !leanFailed_[v]) {
        leanFailed_[v] = !variant.Compile(setup_.vertex, LeanText(v), kLeanLabel);
    }
    return variant.IsReady() ? variant : full;
}

// Fills the array from the front and returns the count. kMaxInputs must cover every input at once:
// nine single ones and four echoes, 13 in all.
std::size_t MainPass::Inputs(const FrameContext& ctx, PassInput (&inputs)[kMaxInputs]) {
    std::size_t n = 0;
    auto add = [&](unsigned int unit, unsigned int texture, const char* sampler) {
        inputs[n++] = {unit, texture, sampler};
    };
    add(kUnitInput, ctx.currentInput, "inputTexture");
    if (!setup_.mixName.empty()) {
        add(kUnitHostInput, ctx.hostInputTexture, "fxHostInput");
    }
    add(kUnitMask, ctx.maskField, "maskField");
    if (setup_.frameworkMotion) {
        add(kUnitMotion, ctx.motionField, "motionField");
    }
    add(kUnitPhysics, ctx.physicsField, "physField");
    if (setup_.genericInertia && ctx.bigOutput && ctx.inertiaField != 0) {
        add(kUnitInertia, ctx.inertiaField, "inertiaField");
    }
    const unsigned int reveal = RevealTexture(ctx);
    if (setup_.frameworkMotion && reveal != 0) {
        add(kUnitReveal, reveal, "revealField");
    }
    // The temporal buffers an effect switched on, each only when it exists this frame.
    if (ctx.echoCount > 0) {
        static const char* const kEchoes[4] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
        // All four samplers are listed even when fewer echoes exist; the shader learns the valid
        // number from echoCount.
        for (unsigned int i = 0; i < 4; ++i) {
            add(kUnitEcho0 + i, ctx.echoTextures[i], kEchoes[i]);
        }
    }
    if (ctx.stateTexture != 0) {
        add(kUnitState, ctx.stateTexture, "stateTex");
    }
    if (ctx.preTexture != 0) {
        add(kUnitPre, ctx.preTexture, "preTex");
    }
    return n;
}

void MainPass::SetUniforms(ffglex::ShaderProgram& program, const FrameContext& ctx) const {
    program.Set("maxUV", ctx.maxU, ctx.maxV);
    program.Set("fieldTexel", ctx.FieldTexelX(), ctx.FieldTexelY());
    program.Set("beatClock", ctx.beatClock);
    if (!setup_.mixName.empty()) {
        // On the scaled output Blit does the blend, so the wrapper must not blend here as well.
        program.Set("fxDryHere", ctx.destination == Destination::ScaledOutput ? 0.0f : 1.0f);
    }
    if (setup_.genericInertia) {
        program.Set("fxInertiaPre", ctx.bigOutput ? 1.0f : 0.0f);
    }
    if (ctx.echoCount > 0) {
        program.Set("echoAge", ctx.echoAge[0], ctx.echoAge[1], ctx.echoAge[2], ctx.echoAge[3]);
        program.SetInt("echoCount", ctx.echoCount);
    }
    // The same test as in Inputs, so texture and uniforms go together. It also keeps the texel
    // from being divided out of a 0 x 0 size.
    if (ctx.stateTexture != 0) {
        program.Set("stateTexel", ctx.StateTexelX(), ctx.StateTexelY());
        program.Set("stateDt", ctx.stateDt);
    }
    if (ctx.preTexture != 0) {
        program.Set("preTexel", ctx.PreTexelX(), ctx.PreTexelY());
    }
}

// With the reveal off, or its field present, the field passes through as it is. A reveal that is
// on but has no field gets a white 1 x 1 texture, created once and kept until Release.
unsigned int MainPass::RevealTexture(const FrameContext& ctx) {
    if (!ctx.revealOn || ctx.revealField != 0) {
        return ctx.revealField;
    }
    if (!revealFallback_.exists() && revealFallback_.create(1, 1, GL_RGBA8)) {
        revealFallback_.clear(1.0f, 1.0f, 1.0f, 1.0f);
    }
    return TextureOf(revealFallback_);
}

// ---------------------------------------------------------------- blit and release

void MainPass::Blit(const FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    const bool blend = !setup_.mixName.empty();
    // Reads the slot's record directly, which ChooseDestination has filled only when it chose
    // ScaledOutput.
    const PassInput inputs[2] = {{0, scaledSlot_.record->target.texture(), "src"},
                                 {1, ctx.hostInputTexture, "fxHostInput"}};
    // Without a mix name only the first input is bound, and amount is 1.
    DrawPassAt(quad, copyProgram_, ctx.hostFramebuffer, ctx.hostViewport, inputs, blend ? 2 : 1,
               [&](ffglex::ShaderProgram& p) {
                   // The main pass drew the result alone: it goes over the host's input here,
                   // at full size.
                   p.Set("amount", blend ? ctx.mix : 1.0f);
                   p.Set("maxUV", ctx.maxU, ctx.maxV);
               });
}

std::string MainPass::ScaledOutputText() {
    // The blend's function ahead of the pass's own text, after its version line.
    const std::string text = shaders::passes_copy_frag;
    // GLSL wants the version line first, so the library text goes in right after the first line
    // break.
    const std::size_t body = text.find('\n') + 1;
    return text.substr(0, body) + shaders::library_common_7_premultiplied_output_glsl +
           shaders::library_over_input_glsl + text.substr(body);
}

// Clearing the failure flags along with the programs lets each one be compiled again after the
// next setup.
void MainPass::Release() {
    copyProgram_.release();
    for (int v = 0; v < kLeanVariants; ++v) {
        lean_[v].release();
        leanFailed_[v] = false;
    }
    revealFallback_.release();
    ReleaseSharedTarget(scaledSlot_);
    copyProgramFailed_ = false;
}

MainPassView MainPass::View() const {
    // The values are matched to the view's fields by position, so the order here must follow the
    // struct.
    return {scaledSlot_,
            copyProgram_.IsReady(),
            lean_[0].IsReady(),
            lean_[kLeanRelit].IsReady(),
            lean_[kLeanBig].IsReady(),
            lean_[kLeanRelit | kLeanBig].IsReady(),
            lean_[kLeanBlended].IsReady()};
}

}  // namespace orv
