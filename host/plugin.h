// The kit's plugin classes, from the host boundary down to the quick-start effect:
//   CFFGLPluginManager  parameter list and input counts (answers the host's queries)
//   CFFGLPlugin         per-instance host state and the host operations
//   ffglqs::Plugin      parameter registration, the effect program, quad and frame clock
//   ffglqs::Effect      a one-input effect
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ffgl_types.h"
#include "host/frame_clock.h"
#include "host/params.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

class CFFGLPluginManager {
public:
    CFFGLPluginManager() = default;
    virtual ~CFFGLPluginManager() = default;
    CFFGLPluginManager(const CFFGLPluginManager&) = delete;
    CFFGLPluginManager& operator=(const CFFGLPluginManager&) = delete;

    FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(params_.size()); }
    // Null for an index outside the list.
    ffglqs::Param* GetParam(FFUInt32 index) const;

    int GetMinInputs() const { return minInputs_; }
    int GetMaxInputs() const { return maxInputs_; }
    bool GetTopLeftOrientation() const { return topLeftOrientation_; }

protected:
    void SetMinInputs(int count) { minInputs_ = count; }
    void SetMaxInputs(int count) { maxInputs_ = count; }
    void SetTopLeftOrientation(bool on) { topLeftOrientation_ = on; }
    void AddParam(std::shared_ptr<ffglqs::Param> param) { params_.push_back(std::move(param)); }

    std::vector<std::shared_ptr<ffglqs::Param>> params_;

private:
    int minInputs_ = 1;
    int maxInputs_ = 1;
    bool topLeftOrientation_ = false;
};

class CFFGLPlugin : public CFFGLPluginManager {
public:
    CFFGLPlugin() = default;

    // Host operations, reached through plugMain.
    virtual bool GlSetup(const FFGLViewportStruct& viewport) = 0;
    virtual void GlRelease() = 0;
    virtual FFUInt32 SetParamValue(FFUInt32 index, float value);
    virtual bool GetParamValue(FFUInt32 index, float* value) const;
    virtual FFUInt32 SetParamText(FFUInt32 index, const char* text);
    virtual const char* GetParamText(FFUInt32 index) const;
    virtual FFUInt32 ProcessFrame(const ProcessOpenGLStruct& frame) = 0;
    virtual void SetHostTime(double seconds) { hostTime_ = seconds; }
    virtual void SetBeatInfo(float bpm, float barPhase) {
        bpm_ = bpm;
        phase_ = barPhase;
    }
    virtual void Resize(const FFGLViewportStruct& viewport) { viewport_ = viewport; }

    // The parameter's value as display text, or null for a bad index or a text parameter. An
    // option shows its label, a range parameter its number.
    const char* GetParamDisplay(FFUInt32 index);

    // Shows or hides a parameter; a change is queued as a visibility event for the host.
    void SetParamVisible(FFUInt32 index, bool visible);
    // Events the host has not collected yet. At most one entry per parameter is pending (a
    // second change of the same parameter joins its flags), so a host that never collects
    // them holds the queue at the parameter count, and none is lost.
    FFUInt32 PendingParamEvents() const { return static_cast<FFUInt32>(pendingEvents_.size()); }
    // Moves up to `capacity` pending events, oldest first, into `events`; returns how many.
    FFUInt32 TakeParamEvents(ParamEventStruct* events, FFUInt32 capacity);

    bool IsConnected() const { return connected_; }
    void SetConnected(bool connected) { connected_ = connected; }
    const FFGLViewportStruct& GetViewport() const { return viewport_; }
    double GetHostTime() const { return hostTime_; }
    float GetBpm() const { return bpm_; }
    float GetPhase() const { return phase_; }

protected:
    // After a value from the host was stored in parameter `index`.
    virtual void OnParamValueSet(FFUInt32 /*index*/) {}

    FFGLViewportStruct viewport_ = {0, 0, 0, 0};
    double hostTime_ = 0.0;
    float bpm_ = 120.0f;
    float phase_ = 0.0f;

private:
    bool connected_ = false;
    std::string displayText_;
    std::vector<ParamEventStruct> pendingEvents_;
};

namespace ffglqs {

class Plugin : public CFFGLPlugin {
public:
    Plugin();

    // Registration, in host index order: a range parameter or an option parameter.
    // `group` is the heading a host files it under (empty: the top level).
    void RegisterParam(const std::string& name, float defaultValue, float minimum, float maximum,
                       const std::string& group = std::string());
    void RegisterParam(const std::string& name, std::vector<std::string> labels,
                       std::size_t defaultIndex, const std::string& group = std::string());
    // The registered parameter of that exact name, or null.
    Param* FindParam(const char* name) const;
    // Changes only the name the host shows.
    static void SetDisplayName(Param& param, std::string displayName) {
        param.SetDisplayName(std::move(displayName));
    }

    void SetFragmentCode(std::string code) { fragmentCode_ = std::move(code); }
    const std::string& GetFragmentCode() const { return fragmentCode_; }
    // The kit's prelude (version, host uniforms, one uniform per parameter) followed by code.
    std::string AssembleProgramText(const std::string& code) const;
    static const char* EffectVertexShader();

    bool GlSetup(const FFGLViewportStruct& viewport) override;
    void GlRelease() override;
    FFUInt32 ProcessFrame(const ProcessOpenGLStruct& frame) override;

    const orv::FrameClock& GetClock() const { return clock_; }

protected:
    virtual bool OnGlSetup() { return true; }
    virtual void OnUpdate() {}
    virtual FFUInt32 OnRender(const ProcessOpenGLStruct& frame) = 0;
    virtual void OnGlRelease() {}

    ffglex::ShaderProgram shader;
    ffglex::ScreenQuad quad;

    // The host's uniforms (resolution, clock, tempo) and every parameter, to the program in use.
    void SendHostUniforms(ffglex::ShaderProgram& program);
    // The same with `resolution` the width x height the program draws at, for a program drawn
    // into a target of its own rather than over the plugin viewport.
    void SendHostUniforms(ffglex::ShaderProgram& program, float width, float height);

private:

    std::string fragmentCode_;
    orv::FrameClock clock_;
};

// A one-input effect. Without a framework on top it draws its fragment program over the
// host's framebuffer with the input on unit 0.
class Effect : public Plugin {
public:
    explicit Effect(bool supportTopLeftTextureOrientation = false);

protected:
    FFUInt32 OnRender(const ProcessOpenGLStruct& frame) override;
};

}  // namespace ffglqs
