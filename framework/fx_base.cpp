// FXBase construction, setup, GL setup and GL release.
#include "framework/fx_base.h"

#include "embedded_shaders.h"
#include "framework/shader_assembly.h"
#include "framework/standard_params.h"

FXBase::FXBase() : ffglqs::Effect(false) {}

void FXBase::EnableHistory(int depth, float scale, float interval) {
    historyDepth = depth < 0 ? 0 : (depth > 4 ? 4 : depth);
    historyScale = scale;
    historyInterval = interval;
}

void FXBase::EnableState(float scale, int iterations) {
    statePass = true;
    stateScale = scale;
    stateIterations = iterations < 1 ? 1 : iterations;
}

void FXBase::EnablePre(float scale, double pixelBudget, int cellWidth, int cellHeight) {
    prePass = true;
    preScale = scale;
    prePixelBudget = pixelBudget;
    preCellSize[0] = cellWidth;
    preCellSize[1] = cellHeight;
}

void FXBase::SetupEffect(const std::string& effectFragmentCode, int with3D, int materialPreset,
                         int scopeKind) {
    defaultMaterial = orv::ClampMaterialPreset(materialPreset);
    frameworkMotion = FindParam("Motion_Sens") == nullptr;
    genericInertia = orv::UsesGenericInertia(effectFragmentCode);
    for (const orv::StandardParam& param :
         orv::StandardParams(frameworkMotion, with3D != 0, scopeKind)) {
        if (param.isOption) {
            RegisterParam(param.name, param.labels, static_cast<std::size_t>(param.defaultValue));
        } else {
            RegisterParam(param.name, param.defaultValue, param.minimum, param.maximum);
        }
    }
    for (const auto& param : params_) {
        SetDisplayName(*param, orv::DisplayNameOf(param->GetName()));
    }

    orv::ShaderSwitches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = with3D != 0;
    switches.motionReveal = frameworkMotion;
    switches.brand = brandOverlay;
    SetFragmentCode(orv::AssembleMainProgram(effectFragmentCode, switches));
    if (prePass) {
        preSource = orv::AssemblePreProgram(effectFragmentCode);
    }
    if (statePass) {
        stateSource = orv::AssembleStateProgram(effectFragmentCode);
    }
}

bool FXBase::BuildFrameworkProgram(ffglex::ShaderProgram& program, const char* fragment) {
    if (!program.Compile(orv::shaders::passes_fullscreen_vert, fragment)) {
        return false;
    }
    ++programsBuilt_;
    return true;
}

bool FXBase::OnGlSetup() {
    namespace s = orv::shaders;
    programsBuilt_ = 0;
    if (!BuildFrameworkProgram(maskProgram_, s::passes_mask_frag)) return false;
    if (!BuildFrameworkProgram(blurProgram_, s::passes_field_blur_frag)) return false;
    if (frameworkMotion && !BuildFrameworkProgram(motionProgram_, s::passes_motion_field_frag)) {
        return false;
    }
    // The buffer programs are built like the effect program: kit prelude, effect vertex stage.
    if (statePass) {
        if (!stateProgram_.Compile(EffectVertexShader(), AssembleProgramText(stateSource))) {
            return false;
        }
        ++programsBuilt_;
    }
    if (prePass) {
        if (!preProgram_.Compile(EffectVertexShader(), AssembleProgramText(preSource))) {
            return false;
        }
        ++programsBuilt_;
    }
    if (historyDepth > 0 &&
        !BuildFrameworkProgram(historyCopyProgram_, s::passes_history_copy_frag)) {
        return false;
    }
    if (!BuildFrameworkProgram(physicsProgram_, s::passes_physics_frag)) return false;
    if (!BuildFrameworkProgram(stabiliseInputProgram_, s::passes_stabilise_input_frag)) {
        return false;
    }
    if (!BuildFrameworkProgram(stabiliseFieldProgram_, s::passes_stabilise_field_frag)) {
        return false;
    }
    if (genericInertia && !BuildFrameworkProgram(inertiaProgram_, s::passes_inertia_field_frag)) {
        return false;
    }
    return true;
}

void FXBase::OnGlRelease() {
    for (ffglex::ShaderProgram* program :
         {&maskProgram_, &blurProgram_, &motionProgram_, &physicsProgram_,
          &stabiliseInputProgram_, &stabiliseFieldProgram_, &revealProgram_, &copyProgram_,
          &stateProgram_, &historyCopyProgram_, &preProgram_, &inertiaProgram_, &leanProgram_}) {
        program->release();
    }
    for (orv::RenderTarget* target : {&scratchA_, &scratchB_, &inertiaTarget_, &revealFallback_}) {
        target->release();
    }
    for (orv::TargetPair* pair :
         {&maskPair_, &motionPair_, &physicsPair_, &springPair_, &stabilisedPair_, &revealPair_}) {
        pair->release();
    }
    physicsOutput_[0].release();
    physicsOutput_[1].release();
    orv::ReleaseSharedTarget(scaledSlot_);
    debris_.Release();

    fieldSize_ = {};
    stabilisedSize_ = {};
    stabilisationActive_ = false;
    revealActive_ = false;
    revealProgramFailed_ = false;
    copyProgramFailed_ = false;
    leanProgramFailed_ = false;
}
