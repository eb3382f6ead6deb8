// FXBase construction, setup, GL setup and GL release.
#include "framework/fx_base.h"

#include "framework/pipeline/program_builder.h"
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

bool FXBase::OnGlSetup() {
    // The programs are built in a fixed order and the setup stops at the first that fails, so
    // the order below is the setup's, not the units'.
    orv::ProgramBuilder build;
    orv::TemporalPrograms temporal;
    temporal.vertex = EffectVertexShader();
    temporal.state = statePass;
    temporal.pre = prePass;
    temporal.historyCopy = historyDepth > 0;
    // The buffer programs are built like the effect program: kit prelude, effect vertex stage.
    if (statePass) temporal.stateText = AssembleProgramText(stateSource);
    if (prePass) temporal.preText = AssembleProgramText(preSource);

    const bool built = maskField_.BuildMaskPrograms(build) &&
                       (!frameworkMotion || motionField_.Build(build)) &&
                       temporalBuffers_.Build(build, temporal) &&
                       physics_.BuildPhysicsProgram(build) && stabilisation_.Build(build) &&
                       maskField_.BuildStabilisationProgram(build) &&
                       (!genericInertia || physics_.BuildInertiaProgram(build));
    programsBuilt_ = build.Built();
    return built;
}

void FXBase::OnGlRelease() {
    stabilisation_.Release();
    maskField_.Release();
    motionField_.Release();
    physics_.Release();
    temporalBuffers_.Release();
    mainPass_.Release();
    fieldSize_ = {};
}
