// The stabilisation stage and the motion reveal pass.
#include "framework/passes/stabilisation.h"

#include "embedded_shaders.h"
#include "framework/pipeline/pass.h"
#include "framework/pipeline/trail_decay.h"

namespace orv {

bool StabilisationUnit::Build(ProgramBuilder& build) {
    return build.Fullscreen(inputProgram_, shaders::passes_stabilise_input_frag,
                            "input stabilisation");
}

void StabilisationUnit::Run(FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    if (ctx.stabilise) {
        RunStage(ctx, quad);
    } else {
        active_ = false;
        revealActive_ = false;
    }
    // The main pass binds the newest reveal side whenever the pair exists, resting or not.
    ctx.revealField = revealPair_.exists() ? revealPair_.read().texture() : 0u;
}

void StabilisationUnit::RunStage(FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    // Flags: a stage (or reveal) that starts again warms up again.
    if (!active_) {
        warmInput_ = kWarmUpFrames;
        warmReveal_ = kWarmUpFrames;
    }
    if (ctx.revealOn && !revealActive_) {
        warmReveal_ = kWarmUpFrames;
    }
    active_ = true;
    revealActive_ = ctx.revealOn;

    // Targets.
    const Size size = StabilisedInputSize(ctx.hardwareWidth, ctx.hardwareHeight, ctx.renderScale,
                                          ctx.internal.size);
    if (size != stabilisedSize_ || !stabilisedPair_.exists()) {
        stabilisedPair_.side(0).release();
        const bool first = stabilisedPair_.side(0).create(size.width, size.height, GL_RGBA8);
        stabilisedPair_.side(1).release();
        if (first) {
            stabilisedPair_.side(1).create(size.width, size.height, GL_RGBA8);
        }
        // The previous-colour fallback may read the older side during warm-up: start from
        // transparent black rather than whatever memory the driver hands out.
        stabilisedPair_.side(0).clear();
        stabilisedPair_.side(1).clear();
        revealPair_.release();
        stabilisedSize_ = size;
        warmInput_ = kWarmUpFrames;
        warmReveal_ = kWarmUpFrames;
        if (!stabilisedPair_.exists()) {
            return;
        }
    }

    // Reveal preparation.
    bool revealCanRun = false;
    if (ctx.revealOn) {
        if (!revealProgram_.IsReady() && !revealProgramFailed_) {
            revealProgramFailed_ = !revealProgram_.Compile(
                shaders::passes_fullscreen_vert, shaders::passes_reveal_frag, "motion reveal");
        }
        if (revealProgram_.IsReady()) {
            if (!revealPair_.side(0).exists()) {
                const bool made =
                    revealPair_.side(0).create(size.width, size.height, GL_RGBA8) &&
                    revealPair_.side(1).create(size.width, size.height, GL_RGBA8);
                warmReveal_ = kWarmUpFrames;
                if (!made) {
                    revealPair_.release();
                }
                // The trail keeps the larger of new motion and the decayed old trail, so old
                // content must be zero, not undefined memory that would fade out as a ghost.
                revealPair_.side(0).clear();
                revealPair_.side(1).clear();
            }
            revealCanRun = revealPair_.exists();
        }
    }

    // Input stabilisation pass.
    const float amin = static_cast<float>(1.0 - ctx.keep);
    const float warm = warmInput_ <= 0 ? 1.0f : 0.0f;
    DrawPass(quad, inputProgram_, stabilisedPair_.write().framebuffer(), size.width, size.height,
             {{0, ctx.hostInputTexture, "inputTexture"},
              {1, stabilisedPair_.read().texture(), "prevTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("amin", amin);
                 p.Set("warm", warm);
             });
    stabilisedPair_.swap();
    if (warmInput_ > 0) --warmInput_;
    ctx.currentInput = stabilisedPair_.read().texture();

    // Motion reveal pass: the side just written against the one written a frame earlier. The
    // reveal is only ever on with the framework's motion parameters.
    if (!revealCanRun) {
        return;
    }
    const float thr = 0.14f - ctx.motionSens * 0.11f;
    const float decay = TrailDecay(ctx.motionDecay, ctx.lastFrameDt);
    const float revealWarm = (warmReveal_ < 1 && warmInput_ < 1) ? 1.0f : 0.0f;
    DrawPass(quad, revealProgram_, revealPair_.write().framebuffer(), size.width, size.height,
             {{0, stabilisedPair_.read().texture(), "curTex"},
              {1, stabilisedPair_.write().texture(), "prevTex"},
              {2, revealPair_.read().texture(), "histTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("texel", 1.0f / static_cast<float>(size.width),
                       1.0f / static_cast<float>(size.height));
                 p.Set("thr", thr);
                 p.Set("decay", decay);
                 p.Set("warm", revealWarm);
             });
    revealPair_.swap();
    if (warmReveal_ > 0) --warmReveal_;
}

void StabilisationUnit::Release() {
    inputProgram_.release();
    revealProgram_.release();
    stabilisedPair_.release();
    revealPair_.release();
    stabilisedSize_ = {};
    active_ = false;
    revealActive_ = false;
    revealProgramFailed_ = false;
}

StabilisationView StabilisationUnit::View() const {
    return {TextureOf(stabilisedPair_.read()),
            TextureOf(revealPair_.read()),
            stabilisedSize_,
            active_,
            revealActive_,
            warmInput_,
            warmReveal_};
}

}  // namespace orv
