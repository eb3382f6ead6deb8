// Whether the perf log is on, and where it goes: decided for the whole process, so the
// settings folders are probed for the marker file at most once every three seconds however
// many instances render.
#pragma once

#include <string>

#include "framework/diagnostics/perf_system.h"

namespace orv {

class PerfDecision {
public:
    explicit PerfDecision(PerfSystem& system) : system_(&system) {}

    // Decides again when the decision is due, or when it is due more than ten seconds from
    // `now` (the clock went back). On: a marker file "perf_on" in a settings folder (the first
    // in list order; the log goes beside it) or FX_PERF in the environment (the log goes to
    // the first folder, or to the current directory when there is none).
    void Update(double now);

    bool Enabled() const { return enabled_; }
    const std::string& Folder() const { return folder_; }
    PerfSystem& System() const { return *system_; }

private:
    PerfSystem* system_;
    bool enabled_ = false;
    std::string folder_;
    double nextDecision_ = 0.0;
    std::string probe_;
};

// The process's decision, created on first use.
PerfDecision& ProcessPerfDecision();

}  // namespace orv
