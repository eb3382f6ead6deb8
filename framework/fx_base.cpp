// FXBase construction, setup, GL setup and GL release.
#include "framework/fx_base.h"

#include "framework/diagnostics/pass_timer.h"
#include "framework/effect_rules.h"
#include "framework/pipeline/program_builder.h"
#include "framework/shader_assembly.h"
#include "framework/standard_params.h"
#include "host/registration.h"

namespace {

// The perf log names the plugin by its registration record's 16-byte name field.
const char* PluginNameField() {
    const orv::PluginRegistration* registration = orv::GetPluginRegistration();
    return registration ? registration->info.PluginName : nullptr;
}

}  // namespace

FXBase::FXBase() : ffglqs::Effect(false), perfLogger_(PluginNameField()) {}

void FXBase::EnableHistory(int depth, float scale, float interval) {
    temporal.historyDepth = depth < 0 ? 0 : (depth > 4 ? 4 : depth);
    temporal.historyScale = scale;
    temporal.historyInterval = interval;
}

void FXBase::EnableState(float scale, int iterations) {
    temporal.state = true;
    temporal.stateScale = scale;
    temporal.stateIterations = iterations < 1 ? 1 : iterations;
}

void FXBase::EnablePre(float scale, double pixelBudget, int cellWidth, int cellHeight) {
    temporal.pre = true;
    temporal.preScale = scale;
    temporal.prePixelBudget = pixelBudget;
    temporal.preCellSize = {cellWidth, cellHeight};
}

void FXBase::SetupEffect(const std::string& effectFragmentCode, int with3D, int materialPreset,
                         int scopeKind) {
    defaultMaterial = orv::ClampMaterialPreset(materialPreset);
    const orv::EffectRules rules = orv::ReadEffectRules(
        effectFragmentCode, FindParam(orv::param_name::kMotionSens) != nullptr);
    frameworkMotion = rules.frameworkMotion;
    genericInertia = rules.genericInertia;
    for (const orv::StandardParam& param :
         orv::StandardParams(frameworkMotion, with3D != 0, scopeKind)) {
        if (param.isOption) {
            RegisterParam(param.name, param.labels, static_cast<std::size_t>(param.defaultValue),
                          param.group);
        } else {
            RegisterParam(param.name, param.defaultValue, param.minimum, param.maximum,
                          param.group);
        }
    }
    for (const auto& param : params_) {
        SetDisplayName(*param, orv::DisplayNameOf(param->GetName()));
    }
    ResolveParamHandles();
    // Before any host asks: the defaults' visibility is no change to report.
    UpdateVisibility(false);

    orv::ShaderSwitches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = with3D != 0;
    switches.motionReveal = frameworkMotion;
    switches.brand = brandOverlay;
    if (handles_.mix != nullptr) switches.mixName = mixParam;
    SetFragmentCode(orv::AssembleMainProgram(effectFragmentCode, switches));
    if (temporal.pre) {
        preSource = orv::AssemblePreProgram(effectFragmentCode);
    }
    if (temporal.state) {
        stateSource = orv::AssembleStateProgram(effectFragmentCode);
    }
}

bool FXBase::OnGlSetup() {
    // The programs are built in a fixed order and the setup stops at the first that fails, so
    // the order below is the setup's, not the units'.
    orv::ProgramBuilder build;
    // The buffer programs are built like the effect program: kit prelude, effect vertex stage.
    orv::TemporalPrograms programs;
    programs.vertex = EffectVertexShader();
    if (temporal.state) programs.stateText = AssembleProgramText(stateSource);
    if (temporal.pre) programs.preText = AssembleProgramText(preSource);

    const bool built = maskField_.BuildMaskPrograms(build) &&
                       (!frameworkMotion || motionField_.Build(build)) &&
                       temporalBuffers_.Build(build, temporal, programs) &&
                       physics_.BuildPhysicsProgram(build) && stabilisation_.Build(build) &&
                       maskField_.BuildStabilisationProgram(build) &&
                       (!genericInertia || physics_.BuildInertiaProgram(build));
    // The lean variant of the effect program, last: its failure only loses the variant. Of
    // the lean variants (with or without the relighting an effect names, for big outputs or
    // the others), GL setup builds the one a frame at the defaults draws with.
    orv::MainPassSetup main;
    main.frameworkMotion = frameworkMotion;
    main.genericInertia = genericInertia;
    main.relights = handles_.relight != nullptr;
    if (handles_.mix != nullptr) main.mixName = mixParam;
    main.vertex = EffectVertexShader();
    main.fragmentCode = GetFragmentCode();
    main.addPrelude = [this](const std::string& code) { return AssembleProgramText(code); };
    mainPass_.Setup(std::move(main));
    if (built && (frameworkMotion || handles_.studio3D != nullptr)) {
        mainPass_.BuildLean(build);
    }
    programsBuilt_ = build.Built();
    return built;
}

void FXBase::ResolveParamHandles() {
    using namespace orv::param_name;
    handles_.motionMode = FindParam(kMotionMode);
    handles_.motion = FindParam(kMotion);
    handles_.motionSens = FindParam(kMotionSens);
    handles_.motionDecay = FindParam(kMotionDecay);
    handles_.studio3D = FindParam(kStudio3D);
    handles_.debris = FindParam(kDebris);
    handles_.collide = FindParam(kCollide);
    handles_.ground = FindParam(kGround);
    handles_.material = FindParam(kMaterial);
    handles_.edgeSmooth = FindParam(kEdgeSmooth);
    handles_.inertia = FindParam(kInertia);
    handles_.scope = FindParam(kScope);
    handles_.maskSource = FindParam(kMaskSource);
    handles_.lumaKey = FindParam(kLumaKey);
    handles_.renderScale = FindParam(kRenderScale);
    handles_.delay = FindParam(kDelay);
    handles_.relight = relightParam.empty() ? nullptr : FindParam(relightParam.c_str());
    handles_.mix = mixParam.empty() ? nullptr : FindParam(mixParam.c_str());
}

void FXBase::OnParamValueSet(FFUInt32 index) {
    const ffglqs::Param* param = GetParam(index);
    if (param && param->GetNumElements() > 0) {
        UpdateVisibility(true);
    }
}

void FXBase::UpdateVisibility(bool notify) {
    const std::vector<orv::VisibilityRule>& rules = orv::VisibilityRules();
    for (FFUInt32 i = 0; i < GetNumParams(); ++i) {
        ffglqs::Param& param = *GetParam(i);
        bool visible = true;
        bool ruled = false;
        for (const orv::VisibilityRule& rule : rules) {
            if (param.GetName() != rule.param) continue;
            // An effect without the option (or with a parameter of that name of its own that
            // is no option) keeps the control shown.
            const ffglqs::Param* option = FindParam(rule.option);
            if (!option || option->GetNumElements() == 0) continue;
            ruled = true;
            visible = visible && orv::RuleHolds(rule, option->GetValue());
        }
        if (!ruled) continue;
        if (notify) {
            SetParamVisible(i, visible);
        } else {
            param.SetVisible(visible);
        }
    }
}

void FXBase::OnGlRelease() {
    stabilisation_.Release();
    maskField_.Release();
    motionField_.Release();
    physics_.Release();
    temporalBuffers_.Release();
    mainPass_.Release();
    debris_.Release();
    perfLogger_.Release();
    orv::pass_timer::ReleaseContext();
    fieldSize_ = {};
}
