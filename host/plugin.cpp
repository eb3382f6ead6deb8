/*
 * Keeps an effect's parameters and draws its frames. Parameters are addressed by their index in
 * params_, and each kind of access checks that index and the text or number split before it
 * touches the value. GlSetup builds the fragment program from the registered parameters, so they
 * have to be registered before it runs. Each ProcessFrame then steps the clock, runs OnUpdate and
 * OnRender inside one HostStateScope, and clears event parameters. Drawing code pushes the clock
 * and the current parameter values to its program through SendHostUniforms.
 */
#include "host/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "embedded_shaders.h"
#include "host/gl.h"
#include "host/gl_guards.h"
#include "host/host_state_scope.h"
#include "host/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// CFFGLPluginManager

ffglqs::Param* CFFGLPluginManager::GetParam(FFUInt32 index) const {
    // An index past the end gives null, which the accessors below turn into a failure, null or no
    // action.
    return index < params_.size() ? params_[index].get() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// CFFGLPlugin

FFUInt32 CFFGLPlugin::SetParamValue(FFUInt32 index, float value) {
    ffglqs::Param* param = GetParam(index);
    if (!param || param->IsText()) {
        return ffgl::kFailure;
    }
    // Every value reaches shaders as a uniform and the pipeline as a size or switch: a NaN or
    // infinity from a host is refused and the previous value kept.
    if (!std::isfinite(value)) {
        return ffgl::kFailure;
    }
    param->SetValue(value);
    // Runs after the store, so it can read the value as the parameter kept it: an option may have
    // replaced the host's number with 0.
    OnParamValueSet(index);
    return ffgl::kSuccess;
}

bool CFFGLPlugin::GetParamValue(FFUInt32 index, float* value) const {
    const ffglqs::Param* param = GetParam(index);
    if (!param || param->IsText() || !value) {
        return false;
    }
    *value = param->GetValue();
    return true;
}

FFUInt32 CFFGLPlugin::SetParamText(FFUInt32 index, const char* text) {
    ffglqs::Param* param = GetParam(index);
    if (!param || !param->IsText()) {
        return ffgl::kFailure;
    }
    // A null text is stored as an empty string, because std::string cannot be built from null.
    param->SetText(text ? text : "");
    return ffgl::kSuccess;
}

const char* CFFGLPlugin::GetParamText(FFUInt32 index) const {
    const ffglqs::Param* param = GetParam(index);
    if (!param || !param->IsText()) {
        return nullptr;
    }
    // Points into the parameter's own string, so it holds only until the next SetText on that
    // parameter.
    return param->GetText().c_str();
}

// The result points into displayText_, which the next call for any numeric parameter overwrites.
const char* CFFGLPlugin::GetParamDisplay(FFUInt32 index) {
    const ffglqs::Param* param = GetParam(index);
    if (!param || param->IsText()) {
        return nullptr;
    }
    const float value = param->GetValue();
    if (const std::size_t labels = param->GetNumElements()) {
        // The label the value stands for as the framework reads it, to the nearest whole
        // index; an option stores only values from -1 to its label count (ParamOption).
        const long nearest = std::lround(value);
        // Clamped at both ends: with 3 labels, a stored 2.7 rounds to 3 and is brought back to 2,
        // and -0.5 rounds to -1 and becomes 0. This index is the label's and hides the parameter
        // index.
        const std::size_t index =
            std::min<std::size_t>(nearest > 0 ? static_cast<std::size_t>(nearest) : 0, labels - 1);
        if (const std::string* label = param->GetElementName(index)) {
            displayText_ = *label;
            return displayText_.c_str();
        }
    }
    // Fixed notation reads best for the usual 0..1 values, but a large magnitude would need
    // up to 47 characters; such values, and NaN and infinity, switch to the short form.
    char buffer[16];
    // 0.5 gives "0.500000". From 100 million up, nine digits, the point and six decimals make 16
    // characters, which leaves no room for the terminator.
    const int needed = std::snprintf(buffer, sizeof(buffer), "%f", value);
    if (needed < 0 || needed >= static_cast<int>(sizeof(buffer))) {
        std::snprintf(buffer, sizeof(buffer), "%.6g", value);
    }
    displayText_ = buffer;
    return displayText_.c_str();
}

void CFFGLPlugin::SetParamVisible(FFUInt32 index, bool visible) {
    ffglqs::Param* param = GetParam(index);
    if (!param || param->IsVisible() == visible) {
        return;
    }
    param->SetVisible(visible);
    // Flags are merged into an entry already waiting for this parameter, so several changes
    // between two reads take one slot.
    for (ParamEventStruct& pending : pendingEvents_) {
        if (pending.ParameterNumber == index) {
            pending.eventFlags |= ffgl::kEventVisibility;
            return;
        }
    }
    pendingEvents_.push_back({index, ffgl::kEventVisibility});
}

// Hands over the oldest events first and keeps the rest: with 5 pending and room for 3 it returns
// 3 and leaves 2. A null buffer removes nothing.
FFUInt32 CFFGLPlugin::TakeParamEvents(ParamEventStruct* events, FFUInt32 capacity) {
    const FFUInt32 count = std::min(capacity, PendingParamEvents());
    if (!events || count == 0) {
        return 0;
    }
    std::copy(pendingEvents_.begin(), pendingEvents_.begin() + count, events);
    pendingEvents_.erase(pendingEvents_.begin(), pendingEvents_.begin() + count);
    return count;
}

// ---------------------------------------------------------------------------------------------
// ffglqs::Plugin

namespace ffglqs {

Plugin::Plugin() {
    // Time counts from here in the normal clock. A float holding seconds since 1970 could only
    // move in steps of 128 s.
    clock_.startTime = orv::platform::WallClockNanos();
}

void Plugin::RegisterParam(const std::string& name, float defaultValue, float minimum,
                           float maximum, const std::string& group) {
    auto param = ParamRange::Create(name, defaultValue, RangeStruct{minimum, maximum});
    param->SetGroup(group);
    AddParam(std::move(param));
}

void Plugin::RegisterParam(const std::string& name, std::vector<std::string> labels,
                           std::size_t defaultIndex, const std::string& group) {
    auto param = ParamOption::Create(name, std::move(labels), defaultIndex);
    param->SetGroup(group);
    AddParam(std::move(param));
}

// Exact, case-sensitive match; with duplicate names the first one registered wins.
Param* Plugin::FindParam(const char* name) const {
    if (!name) {
        return nullptr;
    }
    for (const auto& param : params_) {
        if (std::strcmp(param->GetName().c_str(), name) == 0) {
            return param.get();
        }
    }
    return nullptr;
}

const char* Plugin::EffectVertexShader() {
    return orv::shaders::kit_effect_vert;
}

// The code is appended after the #version line and these declarations, so it must not repeat them.
// Numeric parameters, options included, are declared as float under their own names, which
// therefore have to be valid GLSL identifiers.
std::string Plugin::AssembleProgramText(const std::string& code) const {
    std::string text =
        "#version 410 core\n"
        "out vec4 fragColor;\n"
        "uniform vec2 resolution;\n"
        "uniform float time;\n"
        "uniform float deltaTime;\n"
        "uniform int frame;\n"
        "uniform float bpm;\n"
        "uniform float phase;\n"
        "in vec2 i_uv;\n"
        "uniform sampler2D inputTexture;\n";
    for (const auto& param : params_) {
        if (!param->IsText()) {
            text += "uniform float " + param->GetName() + ";\n";
        }
    }
    text += code;
    return text;
}

bool Plugin::GlSetup(const FFGLViewportStruct& viewport) {
    ffglex::HostStateScope hostState;
    // The steps stop at the first failure, and GlRelease then undoes whatever was made.
    // OnGlRelease can thus run without OnGlSetup having run.
    if (!shader.Compile(EffectVertexShader(), AssembleProgramText(fragmentCode_), "main pass") ||
        !quad.Initialise() || !OnGlSetup()) {
        GlRelease();
        return false;
    }
    viewport_ = viewport;
    return true;
}

void Plugin::GlRelease() {
    shader.release();
    quad.release();
    OnGlRelease();
}

void Plugin::SendHostUniforms(ffglex::ShaderProgram& program) {
    SendHostUniforms(program, static_cast<float>(viewport_.width),
                     static_cast<float>(viewport_.height));
}

// Takes the size separately, for a pass whose target differs from the host viewport.
void Plugin::SendHostUniforms(ffglex::ShaderProgram& program, float width, float height) {
    program.Set("resolution", width, height);
    program.Set("time", clock_.time);
    program.Set("deltaTime", clock_.deltaTime);
    program.SetInt("frame", clock_.frame);
    program.Set("bpm", bpm_);
    program.Set("phase", phase_);
    for (const auto& param : params_) {
        if (!param->IsText()) {
            program.Set(param->GetName().c_str(), param->GetValue());
        }
    }
}

FFUInt32 Plugin::ProcessFrame(const ProcessOpenGLStruct& frame) {
    // Stepped once, before any drawing, so every pass of a frame sees the same time.
    clock_.Advance(orv::DemoClockEnabled(), hostTime_, orv::platform::WallClockNanos());
    // A scope rather than resets at the end: nothing thrown below may leave the host's state
    // changed.
    // The host's uniforms and the parameters go to each program by the code that draws it,
    // once per frame, so no program gets them for a frame it does not draw.
    ffglex::HostStateScope hostState;
    OnUpdate();
    const FFUInt32 result = OnRender(frame);
    // An event lasts one frame, even if rendering reported failure. The direct SetValue does not
    // trigger OnParamValueSet.
    for (const auto& param : params_) {
        if (param->GetType() == ffgl::kParamEvent) {
            param->SetValue(0.0f);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// ffglqs::Effect

Effect::Effect(bool supportTopLeftTextureOrientation) {
    // Exactly one input texture.
    SetMinInputs(1);
    SetMaxInputs(1);
    SetTopLeftOrientation(supportTopLeftTextureOrientation);
}

FFUInt32 Effect::OnRender(const ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures < 1 || !frame.inputTextures || !frame.inputTextures[0]) {
        return ffgl::kFailure;
    }
    ffglex::ScopedProgramBindingResetToZero program(shader.GetGLID());
    ffglex::ScopedTextureUnitResetToZero unit(0);
    const FFGLTextureStruct& input = *frame.inputTextures[0];
    ffglex::Scoped2DTextureBindingResetToZero texture(input.Handle);
    SendHostUniforms(shader);
    if (input.HardwareWidth > 0 && input.HardwareHeight > 0) {
        // The image may fill only part of its texture: 1920 pixels in a 2048 wide one give 0.9375.
        shader.Set("maxUV", static_cast<float>(input.Width) / input.HardwareWidth,
                   static_cast<float>(input.Height) / input.HardwareHeight);
    }
    shader.SetInt("inputTexture", 0);
    quad.Draw();
    return ffgl::kSuccess;
}

}  // namespace ffglqs
