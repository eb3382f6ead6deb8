/*
 * Turns clock readings and GPU timestamps into running totals that become one log line per window.
 * FrameStart adopts the shared decision, collects finished GPU results and stamps the start;
 * FrameEnd stamps the end, adds the CPU time and, once the window has run out, writes the line and
 * clears the totals. The two must bracket a frame in that order, because both stamps rely on the
 * same current slot. A GPU result is read at the start of a later frame than the one it measures,
 * so it counts towards the window in which it is read.
 */
#include "framework/diagnostics/perf_logger.h"

#include <algorithm>
#include <cstring>

#include "framework/diagnostics/perf_line.h"

namespace orv {

PerfLoggerUnit::PerfLoggerUnit(const char* pluginName)
    : PerfLoggerUnit(pluginName, ProcessPerfDecision(), GlTimestampQueries()) {}

PerfLoggerUnit::PerfLoggerUnit(const char* pluginName, PerfDecision& decision,
                               TimestampQueries& queries)
    : hasPluginName_(pluginName != nullptr), decision_(&decision), queries_(&queries) {
    if (pluginName) {
        // Copies the full 16 bytes, so the source must be at least that long; the copy may lack a
        // terminator, which the line formatter allows for.
        std::memcpy(pluginName_, pluginName, sizeof(pluginName_));
    }
}

void PerfLoggerUnit::StartWindow(double now) {
    nextLogTime_ = now + 5.0;
    windowStart_ = now;
    cpuCount_ = 0;
    gpuCount_ = 0;
    cpuTotal_ = cpuMax_ = gpuTotal_ = gpuMax_ = 0.0;
}

void PerfLoggerUnit::FrameStart() {
    const double now = decision_->System().Now();
    if (now >= nextCheckTime_) {
        nextCheckTime_ = now + 3.0;
        decision_->Update(now);
        logFolder_ = decision_->Folder();
        if (!decision_->Enabled()) {
            perfOn_ = false;
            return;
        }
        // Only the change from off to on opens a window; a check that finds logging already on
        // must leave the running totals alone.
        if (!perfOn_) {
            StartWindow(now);
            perfOn_ = true;
        }
    } else if (!perfOn_) {
        return;
    }
    frameStart_ = now;
    // Made on the first logged frame, so no query names exist while logging stays off; after
    // Release the next logged frame makes new ones and starts again at slot 0.
    if (!queriesMade_) {
        queries_->Generate(2 * kSlots, names_);
        queriesMade_ = true;
        std::fill(std::begin(inFlight_), std::end(inFlight_), false);
        currentSlot_ = 0;
    }
    ReadFinishedSlots();
    if (!inFlight_[currentSlot_]) {
        queries_->WriteTimestamp(names_[2 * currentSlot_]);
    }
}

void PerfLoggerUnit::ReadFinishedSlots() {
    for (int slot = 0; slot < kSlots; ++slot) {
        // The end stamp is issued after the start stamp, so once it is available the start can be
        // read without waiting too.
        if (!inFlight_[slot] || !queries_->ResultAvailable(names_[2 * slot + 1])) {
            continue;
        }
        const std::uint64_t start = queries_->Result(names_[2 * slot]);
        const std::uint64_t end = queries_->Result(names_[2 * slot + 1]);
        inFlight_[slot] = false;
        // Stamps that are equal or run backwards free the slot but add no sample. Stamps of
        // 1,000,000 and 3,500,000 ns give 2.5 ms.
        if (start < end) {
            const double ms = static_cast<double>(end - start) / 1e6;
            gpuCount_ += 1;
            gpuTotal_ += ms;
            gpuMax_ = std::max(gpuMax_, ms);
        }
    }
}

void PerfLoggerUnit::FrameEnd(const FrameContext& ctx) {
    if (!perfOn_) {
        return;
    }
    const double now = decision_->System().Now();
    // A slot still waiting for its results is not reused: frames that find it busy are not
    // GPU-timed rather than stalled.
    if (!inFlight_[currentSlot_]) {
        queries_->WriteTimestamp(names_[2 * currentSlot_ + 1]);
        inFlight_[currentSlot_] = true;
        currentSlot_ = (currentSlot_ + 1) % kSlots;
    }
    const double cpu = (now - frameStart_) * 1000.0;
    cpuCount_ += 1;
    cpuTotal_ += cpu;
    cpuMax_ = std::max(cpuMax_, cpu);
    if (now < nextLogTime_) {
        return;
    }
    WriteLine(ctx, now);
    // The window restarts even when the line could not be written, so the next line covers
    // the next five seconds only.
    StartWindow(now);
}

void PerfLoggerUnit::WriteLine(const FrameContext& ctx, double now) {
    PerfSystem& system = decision_->System();
    PerfLineValues values;
    values.localTime = system.LocalTimeText();
    values.pluginName = hasPluginName_ ? pluginName_ : nullptr;
    values.width = ctx.hostViewport[2];
    values.height = ctx.hostViewport[3];
    values.renderScale = ctx.renderScale;
    // 300 frames over 5.0 s give 60 fps; the floor of 0.001 s keeps the divisor above zero.
    values.fps = cpuCount_ / std::max(now - windowStart_, 0.001);
    values.gpuAverage = gpuCount_ > 0 ? gpuTotal_ / gpuCount_ : -1.0;
    values.gpuMax = gpuMax_;
    values.cpuAverage = cpuTotal_ / std::max(cpuCount_, 1);
    values.cpuMax = cpuMax_;
    // A file that cannot be opened (its folder missing, say) drops the line silently.
    system.AppendToFile(logFolder_ + "perf.log", FormatPerfLine(values));
}

void PerfLoggerUnit::Release() {
    if (queriesMade_) {
        queries_->Delete(2 * kSlots, names_);
        queriesMade_ = false;
        std::fill(std::begin(names_), std::end(names_), 0u);
    }
    std::fill(std::begin(inFlight_), std::end(inFlight_), false);
}

PerfLoggerView PerfLoggerUnit::View() const {
    PerfLoggerView view{};
    view.perfOn = perfOn_;
    view.queriesMade = queriesMade_;
    std::copy(std::begin(names_), std::end(names_), view.queries);
    std::copy(std::begin(inFlight_), std::end(inFlight_), view.inFlight);
    view.currentSlot = currentSlot_;
    view.nextCheckTime = nextCheckTime_;
    view.nextLogTime = nextLogTime_;
    view.windowStart = windowStart_;
    view.frameStart = frameStart_;
    view.cpuTotal = cpuTotal_;
    view.cpuMax = cpuMax_;
    view.gpuTotal = gpuTotal_;
    view.gpuMax = gpuMax_;
    view.cpuCount = cpuCount_;
    view.gpuCount = gpuCount_;
    view.logFolder = logFolder_;
    return view;
}

}  // namespace orv
