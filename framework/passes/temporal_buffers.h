// The temporal memory an effect can switch on: the echo history (up to four past input frames
// captured at a steady interval), the pre-pass (the smooth, expensive part of the effect drawn
// smaller, once per frame) and the state pair (a feedback buffer the effect writes with fxState
// and reads back the next frame, in one or more passes). The frame runs them in that order,
// after the fields and before the main pass; the main pass reads what they wrote into the
// FrameContext. Each buffer that cannot be created is off for the frame and tried again the next.
// (The shape shared by every unit is described in framework/passes/stabilisation.h.)
#pragma once

#include <functional>
#include <string>

#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/program_builder.h"
#include "framework/pipeline/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

namespace orv {

struct PassInput;

// What the effect switched on before its setup, and the settings of each buffer.
struct TemporalSettings {
    int historyDepth = 0;  // 0 off, else 1..4 slots
    float historyScale = 0.5f;
    float historyInterval = 0.1f;  // seconds between captures without a "Delay" parameter
    bool state = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    bool pre = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    Size preCellSize;  // width > 0: a fixed size in 32-bit floats instead of the size rule
};

// What GL setup hands over: the assembled texts of the state and pre-pass programs with the
// vertex stage they are linked with (the effect program's).
struct TemporalPrograms {
    const char* vertex = nullptr;
    std::string stateText;
    std::string preText;
};

// The kit's standard uniforms and every parameter, which the state and pre-pass programs
// receive like the effect program.
using HostUniforms = std::function<void(ffglex::ShaderProgram&, Size resolution)>;

struct TemporalBuffersView {
    bool stateReady, preReady, historyCopyReady;
    Size historySize, stateSize, preSize;  // 0 x 0 while the buffer does not exist
    unsigned int history[4];               // slot textures, 0 when missing
    int nextSlot;
    double lastCapture;                    // host time, -1 before the first capture
    double captureTime[4];
    unsigned int stateTexture, preTexture;  // the state side written last; the pre-pass buffer
    unsigned int preFormat;
    double lastStateTime;                   // host time, -1 before the first update
    float stateDt;
};

class TemporalBuffersUnit {
public:
    // In the order of the setup: state, pre-pass, history copy; each only when switched on.
    bool Build(ProgramBuilder& build, const TemporalSettings& settings,
               const TemporalPrograms& programs);
    // "hist": captures the current input when due; writes ctx.echoTextures, echoAge, echoCount.
    void RunHistory(FrameContext& ctx, const ffglex::ScreenQuad& quad);
    // "pre": draws fxPre over the whole pre-pass buffer; writes ctx.preTexture and its texel.
    void RunPre(FrameContext& ctx, const ffglex::ScreenQuad& quad, const HostUniforms& host);
    // "state": the state passes, after the pre-pass; writes ctx.stateTexture, its texel and
    // ctx.stateDt.
    void RunState(FrameContext& ctx, const ffglex::ScreenQuad& quad, const HostUniforms& host);
    void Release();

    TemporalBuffersView View() const;

private:
    bool EnsureHistory(Size size);
    void Capture(const FrameContext& ctx, const ffglex::ScreenQuad& quad, int slot);
    // Inputs and uniforms the pre-pass and state programs share.
    int CommonInputs(const FrameContext& ctx, PassInput* inputs) const;
    void SetCommonUniforms(ffglex::ShaderProgram& program, const FrameContext& ctx,
                           const HostUniforms& host, Size resolution) const;

    TemporalSettings settings_;
    ffglex::ShaderProgram stateProgram_;
    ffglex::ShaderProgram preProgram_;
    ffglex::ShaderProgram historyCopyProgram_;

    RenderTarget history_[4];
    Size historySize_;
    int nextSlot_ = 0;  // the oldest slot, written next
    double captureTime_[4] = {0.0, 0.0, 0.0, 0.0};
    double lastCapture_ = -1.0;

    RenderTarget preTarget_;
    Size preSize_;

    TargetPair statePair_;  // read() is the side written last
    Size stateSize_;
    double lastStateTime_ = -1.0;
    float stateDt_ = 1.0f / 60.0f;
};

}  // namespace orv
