// Per-slot GPU times from the plugin's own pass timer.
//
// The timer is switched on by FX_PASS_TIMES when the code is loaded and prints the mean of each
// of the eight slots over 30 frames to standard error ("passes ms: stab .. debris .."). A window
// of 30 frames at 3840x2160 on a software renderer costs minutes, so the bench does not render
// whole windows: it reads the timer of the copy of the plugin linked into this process,
// where the window can be closed without rendering by ending empty frames (no slot issued, so
// nothing is added). Measuring then takes: align to a fresh window, render N frames, close the
// window, and turn the printed means back into sums. Standard error is diverted into a temporary
// file meanwhile; anything else written there is handed back to be shown.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "framework/diagnostics/pass_timer.h"

namespace bench {

constexpr int kSlots = orv::kSlotCount;
using orv::kSlotNames;
using SlotMs = std::array<double, kSlots>;

// Reads one line of the timer's report; false when `line` is not one.
bool ParsePassLine(const std::string& line, SlotMs* means);

// Sends file descriptor 2 into a temporary file until End().
class StderrCapture {
public:
    StderrCapture() = default;
    ~StderrCapture();  // End() if still capturing
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    bool Begin(std::string* error);
    // What was written since the previous call.
    std::string TakeNew();
    // Restores standard error; returns what was written since the last TakeNew().
    std::string End();

private:
    std::FILE* file_ = nullptr;
    int savedFd_ = -1;
    long readOffset_ = 0;
};

// One measurement of the in-process copy's slots: Begin, render the warm-up frames, Align,
// render the measured frames calling FrameRendered() after each, Finish.
class SlotRecorder {
public:
    // False when the timer of the in-process copy is off (FX_PASS_TIMES was not set at start).
    bool Begin(std::string* error);
    // Ends empty frames until the timer starts a new window, discarding the warm-up's report.
    bool Align(std::string* error);
    void FrameRendered() { ++frames_; }
    // Closes the last window and gives the mean ms per measured frame of each slot.
    bool Finish(SlotMs* perFrame, std::string* error);
    // Stops the capture; returns whatever else was written to standard error meanwhile.
    std::string End();

private:
    // Appends new captured text; returns how many report lines it held (summed into sums_).
    int Collect(bool keepSums);

    StderrCapture capture_;
    std::string pending_;  // an unfinished last line
    std::string other_;    // lines that are not the timer's
    SlotMs sums_{};
    int frames_ = 0;
    int lines_ = 0;
};

}  // namespace bench
