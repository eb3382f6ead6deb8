/*
 * Decides every few seconds whether the switch is on, by a variable or a perf_on file; the first
 * folder holding that file wins.
 */
#include "framework/diagnostics/perf_decision.h"

#include <vector>

namespace orv {

void PerfDecision::Update(double now) {
    // A deadline over ten seconds away means the clock went back: with 100 due, 95 waits but 80
    // decides anew.
    if (now < nextDecision_ && nextDecision_ <= now + 10.0) {
        return;
    }
    nextDecision_ = now + 3.0;
    const bool variableSet = system_->PerfVariableSet();
    enabled_ = variableSet;
    folder_.clear();
    const std::vector<std::string>& folders = system_->Folders();
    for (const std::string& folder : folders) {
        // Built in a kept buffer: a steady frame that happens to decide allocates nothing.
        probe_.assign(folder);
        probe_ += "perf_on";
        if (system_->FileExists(probe_)) {
            enabled_ = true;
            folder_ = folder;
            return;
        }
    }
    if (variableSet && !folders.empty()) {
        folder_ = folders.front();
    }
}

PerfDecision& ProcessPerfDecision() {
    static PerfDecision decision(ProcessPerfSystem());
    return decision;
}

}  // namespace orv
