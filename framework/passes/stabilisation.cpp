// The stabilisation stage: the input's alpha smoothed over time into the stabilised input
// pair, so every later pass reads a steadier key; and the motion reveal pass, which compares
// the two sides of that pair.
#include <algorithm>
#include <cmath>

#include "embedded_shaders.h"
#include "framework/fx_base.h"
#include "framework/pipeline/pass.h"

using orv::DrawPass;
using orv::FrameContext;

namespace {

// Per-frame decay of a trail: the parameter is the decay per frame at 60 frames per second;
// clamping below 1 keeps a trail from growing or sticking whatever a host sends.
float TrailDecay(float motionDecay, float frameDt) {
    const double clamped = std::min(0.999, std::max(0.0, static_cast<double>(motionDecay)));
    return static_cast<float>(std::pow(clamped, 60.0 * frameDt));
}

}  // namespace

void FXBase::RunStabilisationStage(FrameContext& ctx) {
    // Flags: a stage (or reveal) that starts again warms up again.
    if (!stabilisationActive_) {
        warmInput_ = 2;
        warmReveal_ = 2;
    }
    if (ctx.revealOn && !revealActive_) {
        warmReveal_ = 2;
    }
    stabilisationActive_ = true;
    revealActive_ = ctx.revealOn;

    // Targets.
    const orv::Size size = orv::StabilisedInputSize(ctx.hardwareWidth, ctx.hardwareHeight,
                                                    ctx.renderScale, ctx.internal.size);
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
        warmInput_ = 2;
        warmReveal_ = 2;
        if (!stabilisedPair_.exists()) {
            return;
        }
    }

    // Reveal preparation.
    bool revealCanRun = false;
    if (ctx.revealOn) {
        if (!revealProgram_.IsReady() && !revealProgramFailed_) {
            revealProgramFailed_ = !revealProgram_.Compile(orv::shaders::passes_fullscreen_vert,
                                                           orv::shaders::passes_reveal_frag);
        }
        if (revealProgram_.IsReady()) {
            if (!revealPair_.side(0).exists()) {
                const bool made =
                    revealPair_.side(0).create(size.width, size.height, GL_RGBA8) &&
                    revealPair_.side(1).create(size.width, size.height, GL_RGBA8);
                warmReveal_ = 2;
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
    DrawPass(quad, stabiliseInputProgram_, stabilisedPair_.write().framebuffer(), size.width,
             size.height,
             {{0, ctx.hostInputTexture, "inputTexture"},
              {1, stabilisedPair_.read().texture(), "prevTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("amin", amin);
                 p.Set("warm", warm);
             });
    stabilisedPair_.swap();
    if (warmInput_ > 0) --warmInput_;
    ctx.currentInput = stabilisedPair_.read().texture();

    // Motion reveal pass: the side just written against the one written a frame earlier.
    if (!frameworkMotion || !revealCanRun) {
        return;
    }
    const float thr = 0.14f - ParamOr("Motion_Sens", 0.6f) * 0.11f;
    const float decay = TrailDecay(ParamOr("Motion_Decay", 0.92f), frameDt_);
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

void FXBase::RunMotionField(const FrameContext& ctx) {
    const float decay = TrailDecay(ParamOr("Motion_Decay", 0.92f), frameDt_);
    DrawPass(quad, motionProgram_, motionPair_.write().framebuffer(), orv::kFieldWidth,
             ctx.fieldHeight,
             {{0, ctx.currentInput, "inputTexture"}, {1, motionPair_.read().texture(), "prevTex"}},
             [&](ffglex::ShaderProgram& p) {
                 p.Set("maxUV", ctx.maxU, ctx.maxV);
                 p.Set("fieldTexel", ctx.fieldTexelX, ctx.fieldTexelY);
                 p.Set("sens", ParamOr("Motion_Sens", 0.6f));
                 p.Set("decay", decay);
                 p.Set("warm", warmMotion_ < 1 ? 1.0f : 0.0f);
             });
    motionPair_.swap();
    if (warmMotion_ > 0) --warmMotion_;
}
