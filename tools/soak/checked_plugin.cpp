/*
 * Surrounds each plugin call with a check of the GL state. state_ is the baseline: it is captured
 * when unknown, checked against the contract, then carried from call to call until ForgetState
 * drops it.
 */
#include "soak/checked_plugin.h"

#include "fxhost/gl_api.h"

namespace soak {

FFMixed CheckedPlugin::Call(FFUInt32 code, FFMixed input, FFInstanceID instance,
                            const std::function<std::string()>& what) {
    if (!stateKnown_) {
        state_ = fxhost::Capture();
        // The host's own side of the contract: anything off here is a fault of this tool.
        const std::string hostDiff = fxhost::Diff(fxhost::ContractDefaultsLike(state_), state_);
        const std::string hostErrors = fxhost::TakeGlErrors();
        if (!hostDiff.empty() || !hostErrors.empty()) {
            Violation("the soak host itself broke the contract before " + what() + ": " +
                      hostDiff + hostErrors);
            // The plugin is not called in this case, and stateKnown_ stays false, so the next call
            // captures afresh.
            return ffgl::MixedValue(ffgl::kFailure);
        }
        stateKnown_ = true;
    }
    const FFMixed answer = library_.Call(code, input, instance);
    ++calls_;
    // Drained before Capture, so that errors from its own GL queries are not blamed on the plugin.
    const std::string errors = fxhost::TakeGlErrors();
    if (!errors.empty()) {
        Violation(what() + " left GL errors: " + errors);
    }
    const fxhost::GlStateSnapshot after = fxhost::Capture();
    const std::string diff = fxhost::Diff(state_, after);
    if (!diff.empty()) {
        Violation(what() + " changed the host's GL state:\n" + diff);
        // The changed state becomes the baseline, so later calls are not blamed for this change.
        state_ = after;
    }
    return answer;
}

void CheckedPlugin::Violation(const std::string& message) {
    if (violation_.empty()) {
        violation_ = where_ + ": " + message;
    }
}

}  // namespace soak
