// Sections: setup and release; echo history; pre-pass; state passes; inputs shared by the
// pre-pass and state programs; view.
#include "framework/passes/temporal_buffers.h"

#include <algorithm>
#include <cmath>

#include "embedded_shaders.h"
#include "framework/pipeline/frame_sizes.h"
#include "framework/pipeline/pass.h"
#include "host/gl.h"

namespace orv {
namespace {

constexpr double kRefillGap = 1.5;  // seconds without a capture: the effect was not shown
// Seconds between state updates beyond which the old state is dropped and the simulation starts
// from cleared textures.
constexpr double kStateResetGap = 1.0;
// Floor in seconds for an effect's own delay when it sets the capture interval: a delay of 0 still
// waits 0.02 s between captures.
constexpr float kMinDelay = 0.02f;

// The mathematical modulus, never negative.
int Wrap(int i, int n) {
    // In C++ the remainder takes the sign of the dividend, so -1 % 4 is -1, which is no slot
    // index; adding n gives 3. n must be above zero.
    const int m = i % n;
    return m < 0 ? m + n : m;
}

}  // namespace

// ---------------------------------------------------------------- setup and release

bool TemporalBuffersUnit::Build(ProgramBuilder& build, const TemporalSettings& settings,
                                const TemporalPrograms& programs) {
    // Stored before any program is built because the Run methods read it each frame. A feature
    // that is switched off builds nothing, and its Run method then returns early on the same
    // setting.
    settings_ = settings;
    if (settings_.state &&
        !build.Assembled(stateProgram_, programs.vertex, programs.stateText, "state pass")) {
        return false;
    }
    if (settings_.pre &&
        !build.Assembled(preProgram_, programs.vertex, programs.preText, "pre-pass")) {
        return false;
    }
    // Without echo history there is nothing left to build, so a depth of zero counts as success.
    return settings_.historyDepth <= 0 ||
           build.Fullscreen(historyCopyProgram_, shaders::passes_history_copy_frag,
                            "history copy");
}

// Besides freeing GL objects this resets the sizes and sets both time stamps to -1, the mark for
// "no previous update", so the next run recreates its targets, refills the history and clears the
// state. The capture stamps stay, but the refill overwrites them.
void TemporalBuffersUnit::Release() {
    stateProgram_.release();
    preProgram_.release();
    historyCopyProgram_.release();
    for (RenderTarget& slot : history_) slot.release();
    historySize_ = {};
    nextSlot_ = 0;
    lastCapture_ = -1.0;
    preTarget_.release();
    preSize_ = {};
    statePair_.release();
    stateSize_ = {};
    lastStateTime_ = -1.0;
}

// ---------------------------------------------------------------- echo history

// All four slots go and the configured count comes back at the new size; a failure part way
// gives back what was made, so nothing is held for a buffer that is off.
bool TemporalBuffersUnit::EnsureHistory(Size size) {
    // Every slot is released first, as a lower depth or a new size must not leave old textures
    // behind. The depth may not exceed the four slots.
    for (RenderTarget& slot : history_) slot.release();
    for (int i = 0; i < settings_.historyDepth; ++i) {
        if (!history_[i].create(size.width, size.height, GL_RGBA8)) {
            for (RenderTarget& slot : history_) slot.release();
            historySize_ = {};
            return false;
        }
    }
    historySize_ = size;
    return true;
}

void TemporalBuffersUnit::Capture(const FrameContext& ctx, const ffglex::ScreenQuad& quad,
                                  int slot) {
    // Copies the current input, which is the stabilised one when that stage wrote it, into one
    // slot. The caller stamps captureTime_ and advances nextSlot_.
    DrawPass(quad, historyCopyProgram_, history_[slot].framebuffer(), historySize_.width,
             historySize_.height, {{0, ctx.currentInput, "inputTexture"}},
             [&](ffglex::ShaderProgram& p) { p.Set("maxUV", ctx.maxU, ctx.maxV); });
}

void TemporalBuffersUnit::RunHistory(FrameContext& ctx, const ffglex::ScreenQuad& quad) {
    const int count = settings_.historyDepth;
    if (count <= 0 || !historyCopyProgram_.IsReady()) {
        return;
    }
    const Size size = HistorySize(ctx.hostViewport[2], ctx.hostViewport[3],
                                  settings_.historyScale);
    bool recreated = false;
    // A failed creation leaves the stored size empty and the slots released, so this test holds
    // again and the next frame retries.
    if (size != historySize_ || !history_[0].exists()) {
        recreated = true;
        if (!EnsureHistory(size)) {
            return;
        }
    }

    // A host time that is no number cannot be compared with the stamps: no capture then, and
    // the ages below read 0.
    const double now = ctx.hostTime;
    if (std::isfinite(now)) {
        // Besides new textures and a long pause, a host time that jumps back forces a refill;
        // otherwise stamps from the future would block captures until the clock caught up.
        const bool refill = recreated || lastCapture_ < 0.0 || now < lastCapture_ ||
                            now - lastCapture_ > kRefillGap;
        const double interval =
            ctx.hasDelay ? std::max(kMinDelay, ctx.delay) : settings_.historyInterval;
        if (refill) {
            // Each slot gets the present frame, so the echoes start as copies of it rather than
            // undefined memory or pictures from before the gap. All stamps are equal, so
            // restarting at slot 0 is fine.
            for (int i = 0; i < count; ++i) {
                Capture(ctx, quad, i);
                captureTime_[i] = now;
            }
            nextSlot_ = 0;
            lastCapture_ = now;
        } else if (now - lastCapture_ >= interval) {
            // At most one capture happens per call, and the next interval counts from now, so
            // spacing rounds up to whole frames: at 60 frames a second an interval of 0.04 s
            // captures about every 0.05 s.
            Capture(ctx, quad, nextSlot_);
            captureTime_[nextSlot_] = now;
            nextSlot_ = (nextSlot_ + 1) % count;
            lastCapture_ = now;
        }
    }

    // Newest first; with fewer than four slots the higher echoes repeat the oldest frame.
    for (int i = 0; i < 4; ++i) {
        // nextSlot_ is the slot to overwrite next, so the newest lies just before it. With count 3
        // and nextSlot_ 1, i = 0 to 3 picks slots 0, 2, 1 and 1 again.
        const int slot = Wrap(nextSlot_ - 1 - std::min(i, count - 1), count);
        const double age = now - captureTime_[slot];
        ctx.echoTextures[i] = history_[slot].texture();
        // The comparison is false for a NaN age, so that case also ends at 0.
        ctx.echoAge[i] = age > 0.0 ? static_cast<float>(age) : 0.0f;
    }
    ctx.echoCount = count;
}

// ---------------------------------------------------------------- pre-pass

void TemporalBuffersUnit::RunPre(FrameContext& ctx, const ffglex::ScreenQuad& quad,
                                 const HostUniforms& host) {
    if (!settings_.pre || !preProgram_.IsReady()) {
        return;
    }
    const bool fixed = settings_.preCellSize.width > 0;
    const Size size = PrePassSize(ctx.internal, settings_.preScale, settings_.prePixelBudget,
                                  settings_.preCellSize);
    if (size != preSize_ || !preTarget_.exists()) {
        preTarget_.release();
        // The size is stored only on success; an empty one makes the next frame try again. A fixed
        // cell size selects 32-bit float texels, a scaled size 16-bit.
        preSize_ = preTarget_.create(size.width, size.height, fixed ? GL_RGBA32F : GL_RGBA16F)
                       ? size
                       : Size{};
        if (!preTarget_.exists()) {
            return;
        }
    }
    const float texelX = 1.0f / static_cast<float>(preSize_.width);
    const float texelY = 1.0f / static_cast<float>(preSize_.height);
    // Room for the most CommonInputs can write, which is four.
    PassInput inputs[4];
    const int count = CommonInputs(ctx, inputs);
    // Every texel is drawn, so nothing is cleared first.
    DrawPass(quad, preProgram_, preTarget_.framebuffer(), preSize_.width, preSize_.height, inputs,
             count, [&](ffglex::ShaderProgram& p) {
                 SetCommonUniforms(p, ctx, host, ctx.internal.size);
                 p.Set("preTexel", texelX, texelY);
             });
    // RunState binds this texture when it is not 0, so the pre-pass has to run before it in the
    // frame.
    ctx.preTexture = preTarget_.texture();
    ctx.preSize = preSize_;
}

// ---------------------------------------------------------------- state passes

void TemporalBuffersUnit::RunState(FrameContext& ctx, const ffglex::ScreenQuad& quad,
                                   const HostUniforms& host) {
    if (!settings_.state || !stateProgram_.IsReady()) {
        return;
    }
    const Size size = StateSize(ctx.hostViewport[2], ctx.hostViewport[3], settings_.stateScale);
    bool recreated = false;
    if (size != stateSize_ || !statePair_.side(0).exists()) {
        recreated = true;
        statePair_.release();
        // The second side is tried only if the first succeeded, and a half-made pair is given
        // back.
        const bool made = statePair_.side(0).create(size.width, size.height, GL_RGBA16F) &&
                          statePair_.side(1).create(size.width, size.height, GL_RGBA16F);
        if (!made) {
            statePair_.release();
        }
        stateSize_ = made ? size : Size{};
    }

    // Time step, or a reset to zero after a gap, a jump back or new textures. A host time that
    // is no number counts as no previous update, so the next usable one resets too.
    const double now = ctx.hostTime;
    const double last = lastStateTime_;
    const bool usable = std::isfinite(now);
    if (recreated || !usable || last < 0.0 || now < last || now - last > kStateResetGap) {
        // A reset has no meaningful elapsed time, so the step is a nominal sixtieth of a second;
        // it is the state that goes to zero, not the step.
        stateDt_ = 1.0f / 60.0f;
        statePair_.side(0).clear();
        statePair_.side(1).clear();
    } else {
        // The clamp keeps the simulation step within bounds: a repeated host time gives 1/240 s
        // instead of 0, and a 0.5 s stall gives 1/15 s.
        stateDt_ = static_cast<float>(std::min(1.0 / 15.0, std::max(1.0 / 240.0, now - last)));
    }
    // Storing -1 makes the last < 0.0 test above reset on the next call.
    lastStateTime_ = usable ? now : -1.0;
    if (!statePair_.exists()) {
        return;
    }

    const float texelX = 1.0f / static_cast<float>(stateSize_.width);
    const float texelY = 1.0f / static_cast<float>(stateSize_.height);
    // Four common inputs at most, plus the pre-pass and the state itself.
    PassInput inputs[6];
    int count = CommonInputs(ctx, inputs);
    if (ctx.preTexture != 0) {
        inputs[count++] = {4, ctx.preTexture, "preTex"};
    }
    // Reserves the last entry, which the loop fills before each draw because the side to read
    // changes with every swap.
    const int stateUnit = count++;
    const Size viewport{ctx.hostViewport[2], ctx.hostViewport[3]};
    // Each iteration receives the full stateDt_, not a share of it; stateIter tells the shader
    // which pass it is in.
    for (int n = 0; n < settings_.stateIterations; ++n) {
        // Pass n reads pass n - 1, pass 0 the last pass of the previous frame.
        inputs[stateUnit] = {8, statePair_.read().texture(), "stateTex"};
        DrawPass(quad, stateProgram_, statePair_.write().framebuffer(), stateSize_.width,
                 stateSize_.height, inputs, static_cast<std::size_t>(count),
                 [&](ffglex::ShaderProgram& p) {
                     SetCommonUniforms(p, ctx, host, viewport);
                     if (ctx.preTexture != 0) {
                         p.Set("preTexel", ctx.PreTexelX(), ctx.PreTexelY());
                     }
                     p.Set("stateTexel", texelX, texelY);
                     p.Set("stateDt", stateDt_);
                     p.SetInt("stateIter", n);
                 });
        statePair_.swap();
    }
    // After the last swap the read side is the one just written, and it is also what the next
    // frame's first pass starts from.
    ctx.stateTexture = statePair_.read().texture();
    ctx.stateSize = stateSize_;
    ctx.stateDt = stateDt_;
}

// ---------------------------------------------------------------- shared inputs

int TemporalBuffersUnit::CommonInputs(const FrameContext& ctx, PassInput* inputs) const {
    // The caller's array needs room for four entries. Texture units are fixed per input, so
    // leaving out the motion field does not move the others; RunState adds units 4 and 8.
    int count = 0;
    inputs[count++] = {0, ctx.currentInput, "inputTexture"};
    inputs[count++] = {1, ctx.maskField, "maskField"};
    // Only effects with the framework's motion parameters have a motion field.
    if (ctx.motionField != 0) {
        inputs[count++] = {3, ctx.motionField, "motionField"};
    }
    inputs[count++] = {5, ctx.physicsField, "physField"};
    return count;
}

void TemporalBuffersUnit::SetCommonUniforms(ffglex::ShaderProgram& program,
                                            const FrameContext& ctx, const HostUniforms& host,
                                            Size resolution) const {
    // The resolution differs by caller: the pre-pass passes the internal size, the state pass the
    // host viewport.
    host(program, resolution);
    program.Set("maxUV", ctx.maxU, ctx.maxV);
    program.Set("fieldTexel", ctx.FieldTexelX(), ctx.FieldTexelY());
    program.Set("beatClock", ctx.beatClock);
}

// ---------------------------------------------------------------- view

TemporalBuffersView TemporalBuffersUnit::View() const {
    TemporalBuffersView view{};
    view.stateReady = stateProgram_.IsReady();
    view.preReady = preProgram_.IsReady();
    view.historyCopyReady = historyCopyProgram_.IsReady();
    view.historySize = historySize_;
    view.stateSize = stateSize_;
    view.preSize = preSize_;
    // Copies all four slots whatever the depth; those beyond it hold no texture, and their stamps
    // mean nothing.
    for (int i = 0; i < 4; ++i) {
        view.history[i] = TextureOf(history_[i]);
        view.captureTime[i] = captureTime_[i];
    }
    view.nextSlot = nextSlot_;
    view.lastCapture = lastCapture_;
    view.stateTexture = TextureOf(statePair_.read());
    view.preTexture = TextureOf(preTarget_);
    // Reports 0 while the target is missing, so a format is shown only for a texture that exists.
    view.preFormat = preTarget_.exists() ? preTarget_.format() : 0u;
    view.lastStateTime = lastStateTime_;
    view.stateDt = stateDt_;
    return view;
}

}  // namespace orv
