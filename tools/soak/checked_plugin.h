// The plugin behind a host that checks every call: after each plugMain call it drains
// glGetError and compares the context's GL state with the state it handed over (program,
// texture units, buffers, vertex array, blend, cull, depth, colour mask, framebuffers,
// viewport). The first problem becomes the run's violation, with the call that caused it; the
// runner stops there.
#pragma once

#include "fxhost/gl_state.h"
#include "fxhost/plugin_library.h"

#include <functional>
#include <string>

namespace soak {

class CheckedPlugin {
public:
    explicit CheckedPlugin(const fxhost::PluginLibrary& library) : library_(library) {}

    // One host call with the checks after it. `what` names the call for a violation report
    // ("set parameter 3 (Glow) = nan [NaN]"); it is only built when needed.
    FFMixed Call(FFUInt32 code, FFMixed input, FFInstanceID instance,
                 const std::function<std::string()>& what);

    // The host changed GL state itself (bound its framebuffer, uploaded a texture, switched
    // context): the state to compare with is read again before the next call.
    void ForgetState() { stateKnown_ = false; }

    // Records a violation that the caller found (a wrong answer, a leaked object); the first one
    // wins. `where` is the frame and context, set by the runner before each step.
    void Violation(const std::string& message);
    bool Failed() const { return !violation_.empty(); }
    const std::string& ViolationText() const { return violation_; }
    void SetWhere(std::string where) { where_ = std::move(where); }

    long Calls() const { return calls_; }

private:
    const fxhost::PluginLibrary& library_;
    fxhost::GlStateSnapshot state_;
    bool stateKnown_ = false;
    std::string where_;
    std::string violation_;
    long calls_ = 0;
};

}  // namespace soak
