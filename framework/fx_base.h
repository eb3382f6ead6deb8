// FXBase: the framework under every effect of the family. The effect registers its own
// parameters and hands over its fragment text; FXBase appends the standard parameters,
// assembles the shaders, builds its own programs at GL setup, runs the multi-pass frame
// pipeline every frame and gives every GL object back at GL release.
//
// Sections: configuration; lifecycle hooks; extension hooks; units; pipeline state. The frame
// (OnRender, the step list) is in framework/fx_base_frame.cpp; each feature is a unit
// under framework/passes/ (the debris under framework/debris/) that owns its programs, targets
// and per-frame state.
#pragma once

#include <string>

#include "framework/debris/debris_unit.h"
#include "framework/debris/material_presets.h"
#include "framework/diagnostics/perf_logger.h"
#include "framework/passes/mask_field.h"
#include "framework/passes/motion_field.h"
#include "framework/passes/physics.h"
#include "framework/passes/stabilisation.h"
#include "framework/passes/temporal_buffers.h"
#include "framework/param_handles.h"
#include "framework/pipeline/frame_clocks.h"
#include "framework/pipeline/frame_context.h"
#include "framework/pipeline/main_pass.h"
#include "framework/standard_params.h"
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
    // effect registered its own parameters. `with3D` is orv::kNo3D or orv::kWith3D,
    // `materialPreset` the preset "Auto" debris picks (orv::kPresetLight, ...), `scopeKind`
    // one of orv::kScopeFullFrame, orv::kScopePersonByAlpha, orv::kScopePersonByLumaKey.
    void SetupEffect(const std::string& effectFragmentCode, int with3D, int materialPreset,
                     int scopeKind);

    int defaultMaterial = 0;
    bool brandOverlay = false;
    // The temporal buffers the effect switched on (EnableHistory, EnableState, EnablePre), as
    // the temporal buffers unit takes them.
    orv::TemporalSettings temporal;
    bool frameworkMotion = false;
    bool genericInertia = false;
    // The parameter the effect passes as the amount of every vol3D and vol3DPM call, if it
    // relights at all: lean frames with it at 0 draw with a variant compiled without the
    // relighting. Set before SetupEffect, which finds it.
    std::string relightParam;
    // The parameter by which the framework lays the effect's finished result (relit by Studio
    // 3D, revealed) over the host's own input, if the effect has one; the effect then draws its
    // result alone. At 0 the output is the host's input, colour and alpha. Lean frames with it
    // at exactly 1 draw with a variant without the blend, so the input's second read at every
    // pixel is left out. Set before SetupEffect.
    std::string mixParam;
    std::string preSource;
    std::string stateSource;

protected:
    // --- Lifecycle hooks of the kit.
    bool OnGlSetup() override;
    FFUInt32 OnRender(const ProcessOpenGLStruct& frame) override;
    void OnGlRelease() override;
    // An option the host set may hide or show other controls (orv::VisibilityRules).
    void OnParamValueSet(FFUInt32 index) override;

    // --- Extension hooks for effects that draw extra content; empty here.
    virtual void OnBeforeMainDraw() {}
    virtual void OnAfterMainDraw() {}
    virtual void OnFieldsReady() {}
    virtual void OnBindBrand(unsigned int /*program*/) {}
    virtual void OnBrandDrawn() {}

private:
    // Tests read the units' views and the frame record through a probe of their own.
    friend class FXBaseProbe;

    // Frame steps (framework/fx_base_frame.cpp).
    bool EnsureFieldTargets(orv::Size field);
    void ReadFrameInputs(const FFGLTextureStruct& input, orv::FrameContext& ctx);
    void ReadStabilisationInputs(orv::FrameContext& ctx) const;
    void DrawMainQuad(unsigned int program);
    orv::DebrisSettings ReadDebrisSettings() const;
    // Finds the parameters the frame reads (framework/param_handles.h).
    void ResolveParamHandles();
    // Shows each ruled control that can act under the current options and hides the others;
    // with `notify`, a change becomes a visibility event for the host.
    void UpdateVisibility(bool notify);

    // --- Units, in the order of the frame.
    orv::StabilisationUnit stabilisation_;
    orv::MaskFieldUnit maskField_;
    orv::MotionFieldUnit motionField_;
    orv::PhysicsUnit physics_;
    orv::TemporalBuffersUnit temporalBuffers_;
    orv::MainPass mainPass_;
    orv::DebrisUnit debris_;
    orv::PerfLoggerUnit perfLogger_;

    // --- Pipeline state.
    int programsBuilt_ = 0;
    orv::Size fieldSize_;  // of the field-grid targets; 0 x 0 until they exist
    orv::ParamHandles handles_;  // resolved by SetupEffect
    orv::FrameDtClock frameDt_;
    orv::BarClock barClock_;
    orv::FrameContext lastFrame_;
};
