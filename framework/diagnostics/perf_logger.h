// The perf logger of one instance: times whole frames on the CPU and, without ever waiting
// for the GPU, on the GPU (four frames of timestamp pairs in flight), and appends a summary
// line to "perf.log" in a settings folder every five seconds while logging is on. Logging
// follows the process-wide decision (FX_PERF or a marker file "perf_on"), which the instance
// adopts every three seconds; with both switches absent a frame makes no GL call here.
//
// A framework unit: it owns its query names and its window; Release gives the names back.
#pragma once

#include <string>

#include "framework/diagnostics/perf_decision.h"
#include "framework/diagnostics/timestamp_queries.h"
#include "framework/pipeline/frame_context.h"

namespace orv {

struct PerfLoggerView {
    bool perfOn;
    bool queriesMade;
    unsigned int queries[8];  // slot s: start 2s, end 2s + 1
    bool inFlight[4];
    int currentSlot;
    double nextCheckTime, nextLogTime, windowStart, frameStart;
    double cpuTotal, cpuMax, gpuTotal, gpuMax;
    int cpuCount, gpuCount;
    std::string logFolder;
};

class PerfLoggerUnit {
public:
    // `pluginName`: the registration record's 16-byte name field, null when none is registered.
    // The decision and the queries default to the process's and the GL context's.
    explicit PerfLoggerUnit(const char* pluginName);
    PerfLoggerUnit(const char* pluginName, PerfDecision& decision, TimestampQueries& queries);

    // At the top of the frame, right after the host viewport has been read.
    void FrameStart();
    // The frame's last step; the line is written for the host viewport and render scale of ctx.
    void FrameEnd(const FrameContext& ctx);
    // At GL release: the query names go back to the context that made them.
    void Release();
    PerfLoggerView View() const;

private:
    static constexpr int kSlots = 4;
    void StartWindow(double now);
    void ReadFinishedSlots();
    void WriteLine(const FrameContext& ctx, double now);

    char pluginName_[16] = {};
    bool hasPluginName_ = false;
    PerfDecision* decision_;
    TimestampQueries* queries_;

    bool perfOn_ = false;
    bool queriesMade_ = false;
    unsigned int names_[2 * kSlots] = {};
    bool inFlight_[kSlots] = {};
    int currentSlot_ = 0;
    double nextCheckTime_ = 0.0;
    double nextLogTime_ = 0.0;
    double windowStart_ = 0.0;
    double frameStart_ = 0.0;
    double cpuTotal_ = 0.0;
    double cpuMax_ = 0.0;
    double gpuTotal_ = 0.0;
    double gpuMax_ = 0.0;
    int cpuCount_ = 0;
    int gpuCount_ = 0;
    std::string logFolder_;
};

}  // namespace orv
