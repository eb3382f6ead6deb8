// FXBase: the framework under every effect of the family. The effect registers its own
// parameters and hands over its fragment text; FXBase appends the standard parameters,
// assembles the shaders, builds its own programs at GL setup, runs the multi-pass frame
// pipeline every frame and gives every GL object back at GL release.
//
// Sections: configuration; lifecycle hooks; extension hooks; programs; render targets;
// per-frame state. The frame itself is in framework/pipeline/frame_pipeline.cpp and the
// passes in framework/passes/.
#pragma once

#include <string>

#include "framework/debris/debris_unit.h"
#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/render_target.h"
#include "framework/pipeline/shared_targets.h"
#include "host/plugin.h"

class FXBase : public ffglqs::Effect {
public:
    FXBase();
    ~FXBase() override = default;

    // --- Configuration: set by the effect constructor before SetupEffect.
    void EnableHistory(int depth, float scale = 0.5f, float interval = 0.1f);
    void EnableState(float scale = 1.0f, int iterations = 1);
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int cellWidth = 0,
                   int cellHeight = 0);
    // Appends the standard parameters and assembles the shaders; called once, after the
    // effect registered its own parameters.
    void SetupEffect(const std::string& effectFragmentCode, int with3D, int materialPreset,
                     int scopeKind);

    int defaultMaterial = 0;
    bool brandOverlay = false;
    bool statePass = false;
    bool prePass = false;
    int historyDepth = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;
    int preCellSize[2] = {0, 0};
    float stateScale = 1.0f;
    int stateIterations = 1;
    bool frameworkMotion = false;
    bool genericInertia = false;
    std::string preSource;
    std::string stateSource;

protected:
    // --- Lifecycle hooks of the kit.
    bool OnGlSetup() override;
    FFUInt32 OnRender(const ProcessOpenGLStruct& frame) override;
    void OnGlRelease() override;

    // --- Extension hooks for effects that draw extra content; empty here.
    virtual void OnBeforeMainDraw() {}
    virtual void OnAfterMainDraw() {}
    virtual void OnFieldsReady() {}
    virtual void OnBindBrand(unsigned int /*program*/) {}
    virtual void OnBrandDrawn() {}

public:
    // --- Inspection for tests and tools (read-only views of the frame state).
    const orv::FrameContext& LastFrame() const { return lastFrame_; }
    float FrameDt() const { return frameDt_; }
    float BeatClock() const { return barCounter_ + lastBarPhase_; }
    const orv::SharedTargetSlot& ScaledOutputSlot() const { return scaledSlot_; }
    orv::DebrisView Debris() const { return debris_.View(); }
    int ProgramsBuiltAtSetup() const { return programsBuilt_; }
    // The newest content of each framework buffer (GL texture names, 0 when missing).
    struct BufferView {
        unsigned int stabilisedInput, maskField, motionField, physicsField, springState,
            inertiaField, revealField;
        orv::Size fieldSize, stabilisedSize;
    };
    BufferView Buffers() const {
        auto tex = [](const orv::RenderTarget& t) { return t.exists() ? t.texture() : 0u; };
        return {tex(stabilisedPair_.read()), tex(maskPair_.read()),   tex(motionPair_.read()),
                tex(physicsPair_.read()),    tex(springPair_.read()), tex(inertiaTarget_),
                tex(revealPair_.read()),
                fieldSize_,
                stabilisedSize_};
    }

private:
    // Frame steps (framework/pipeline/frame_pipeline.cpp).
    bool EnsureFieldTargets(int width, int height);
    void ChooseDestination(orv::FrameContext& ctx);
    void DrawMainPass(orv::FrameContext& ctx);
    void Blit(const orv::FrameContext& ctx);
    // Passes (framework/passes/).
    void RunStabilisationStage(orv::FrameContext& ctx);
    void RunMaskField(orv::FrameContext& ctx);
    void RunMotionField(const orv::FrameContext& ctx);
    void RunPhysics(const orv::FrameContext& ctx);
    void RunInertiaField(const orv::FrameContext& ctx);
    float ParamOr(const char* name, float fallback) const;
    bool BuildFrameworkProgram(ffglex::ShaderProgram& program, const char* fragment);
    ffglex::ShaderProgram& MainProgram(const orv::FrameContext& ctx);

    // --- Programs.
    ffglex::ShaderProgram maskProgram_;
    ffglex::ShaderProgram blurProgram_;
    ffglex::ShaderProgram motionProgram_;
    ffglex::ShaderProgram stateProgram_;
    ffglex::ShaderProgram preProgram_;
    ffglex::ShaderProgram historyCopyProgram_;
    ffglex::ShaderProgram physicsProgram_;
    ffglex::ShaderProgram stabiliseInputProgram_;
    ffglex::ShaderProgram stabiliseFieldProgram_;
    ffglex::ShaderProgram inertiaProgram_;
    ffglex::ShaderProgram revealProgram_;
    ffglex::ShaderProgram copyProgram_;
    // The effect program without Studio 3D and the reveal, for frames that use neither.
    ffglex::ShaderProgram leanProgram_;
    bool leanProgramFailed_ = false;
    int programsBuilt_ = 0;

    // --- Render targets.
    orv::RenderTarget scratchA_;
    orv::RenderTarget scratchB_;
    orv::TargetPair maskPair_;
    orv::TargetPair motionPair_;
    orv::TargetPair physicsPair_;
    orv::TargetPair springPair_;  // moves with physicsPair_'s index
    orv::PairedFramebuffer physicsOutput_[2];  // physics and spring side i, drawn in one pass
    orv::RenderTarget inertiaTarget_;
    orv::TargetPair stabilisedPair_;
    orv::TargetPair revealPair_;
    orv::RenderTarget revealFallback_;  // 1 x 1 white: "everything moves" when the reveal is out
    orv::SharedTargetSlot scaledSlot_;
    orv::Size fieldSize_;
    orv::Size stabilisedSize_;

    // --- Debris: its programs, targets, effect target slot and counters.
    orv::DebrisUnit debris_;

    // --- Per-frame state.
    float frameDt_ = 1.0f / 60.0f;
    double lastPhysicsTime_ = -1.0;
    float barCounter_ = 0.0f;
    float lastBarPhase_ = 0.0f;
    bool stabilisationActive_ = false;
    bool revealActive_ = false;
    int warmInput_ = 2;
    int warmField_ = 2;
    int warmReveal_ = 2;
    int warmMotion_ = 2;
    int warmPhysics_ = 2;
    bool revealProgramFailed_ = false;
    bool copyProgramFailed_ = false;
    orv::FrameContext lastFrame_;
};
